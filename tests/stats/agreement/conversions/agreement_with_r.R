# Compares the library's conversions (through the driver, one conversion per
# line) with R: d, yi and vi from t, F, p and a reported d with
# metafor::escalc(measure = "SMD"); p to t with R's qt(); the SE, CI and median
# conversions with the published formulas, written out here independently.
# Run by ctest: Rscript agreement_with_r.R DRIVER WORK_DIR
suppressPackageStartupMessages(library(metafor))

args <- commandArgs(trailingOnly = TRUE)
driver <- args[1]
work <- args[2]
dir.create(work, showWarnings = FALSE, recursive = TRUE)
set.seed(12)

script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
source(file.path(dirname(script), "..", "drivers", "run_driver.R"))

failures <- 0
check <- function(what, ours, theirs, tolerance) {
    difference <- max(abs(ours - theirs) / pmax(1, abs(theirs)))
    ok <- length(ours) == length(theirs) && is.finite(difference) && difference <= tolerance
    cat(sprintf("%-62s max difference %.3g (tolerance %g) %s\n", what, difference, tolerance,
                if (ok) "ok" else "FAILED"))
    if (!ok) failures <<- failures + 1
}
check_refused <- function(what, values, message) {
    got <- attr(values, "message")
    ok <- all(!is.na(got) & got == message)
    cat(sprintf("%-62s %s\n", what, if (ok) "ok" else paste("FAILED:", paste(unique(got), collapse = " | "))))
    if (!ok) failures <<- failures + 1
}
converted <- function(values) all(is.na(attr(values, "message")))

k <- 300
sizes <- c(2, 3, 4, 5, sample(2:2000, k - 6, replace = TRUE), 100000, 1000000)

# ---- SD from SE: SD = SE sqrt(n) (Cochrane Handbook 6.5.2.2)
mean <- runif(k, -100, 100)
se <- exp(runif(k, log(0.001), log(50)))
out <- run("se", mean, se, sizes)
stopifnot(converted(out))
check("SE: mean passes through", out[, 1], mean, 0)
check("SE: SD = SE * sqrt(n)", out[, 2], se * sqrt(sizes), 1e-14)

# ---- mean and SD from a CI of the mean, with the t quantile on n - 1 df
level <- sample(c(0.8, 0.9, 0.95, 0.99, 0.999), k, replace = TRUE)
half <- exp(runif(k, log(0.01), log(30)))
lower <- mean - half
upper <- mean + half * runif(k, 0.9, 1.1) # not always symmetric, as rounded reports are not
out <- run("ci", lower, upper, level, sizes)
stopifnot(converted(out))
check("CI: mean = midpoint", out[, 1], (lower + upper) / 2, 1e-14)
check("CI: SD = sqrt(n) (upper - lower) / (2 qt(1 - (1 - level)/2, n - 1))", out[, 2],
      sqrt(sizes) * (upper - lower) / (2 * qt(1 - (1 - level) / 2, sizes - 1)), 1e-9)

# ---- median with range and/or quartiles, from samples of normal and skewed data
n <- c(2, 3, 4, 5, 6, sample(7:1000, k - 5, replace = TRUE))
five <- t(vapply(seq_len(k), function(i) {
    x <- if (i %% 3 == 0) rlnorm(n[i], 2, 0.6) else rnorm(n[i], runif(1, -50, 50), runif(1, 0.1, 20))
    quantile(x, c(0, 0.25, 0.5, 0.75, 1), names = FALSE)
}, numeric(5)))
a <- five[, 1]; q1 <- five[, 2]; m <- five[, 3]; q3 <- five[, 4]; b <- five[, 5]
xi <- 2 * qnorm((n - 0.375) / (n + 0.25))       # Wan et al. (2014)
eta <- 2 * qnorm((0.75 * n - 0.125) / (n + 0.25)) # Wan et al. (2014)

out <- run("range", a, m, b, n)
stopifnot(converted(out))
check("S1 mean: Luo et al. (2018)", out[, 1],
      4 / (4 + n^0.75) * (a + b) / 2 + n^0.75 / (4 + n^0.75) * m, 1e-9)
check("S1 SD: Wan et al. (2014), (b - a) / xi(n)", out[, 2], (b - a) / xi, 1e-9)

out <- run("iqr", q1, m, q3, n)
stopifnot(converted(out))
check("S2 mean: Luo et al. (2018)", out[, 1], (0.7 + 0.39 / n) * (q1 + q3) / 2 + (0.3 - 0.39 / n) * m, 1e-9)
check("S2 SD: Wan et al. (2014), (q3 - q1) / eta(n)", out[, 2], (q3 - q1) / eta, 1e-9)

out <- run("five", a, q1, m, q3, b, n)
stopifnot(converted(out))
check("S3 mean: Luo et al. (2018)", out[, 1],
      2.2 / (2.2 + n^0.75) * (a + b) / 2 + (0.7 - 0.72 / n^0.55) * (q1 + q3) / 2 +
          (0.3 + 0.72 / n^0.55 - 2.2 / (2.2 + n^0.75)) * m, 1e-9)
# Shi et al. (2020) in their published form, theta1 and theta2.
theta1 <- (2 + 0.14 * n^0.6) * qnorm((n - 0.375) / (n + 0.25))
theta2 <- (2 + 2 / (0.07 * n^0.6)) * qnorm((0.75 * n - 0.125) / (n + 0.25))
check("S3 SD: Shi et al. (2020), (b - a)/theta1 + (q3 - q1)/theta2", out[, 2], (b - a) / theta1 + (q3 - q1) / theta2,
      1e-9)

# A documented example (metaBLUE's Luo.mean and Wan.std: 1, 4, 10 with n = 30).
out <- run("range", 1, 4, 10, 30)
check("S1 documented example: mean 4.356748, SD 2.205578", out[1, ], c(4.356748, 2.205578), 5e-7)

# ---- the d-family from t, F, p and a reported d, against escalc
n1 <- c(2, 2, 3, sample(2:400, k - 3, replace = TRUE))
n2 <- c(2, 3, 2, sample(2:400, k - 3, replace = TRUE))
df <- n1 + n2 - 2
cmi <- metafor:::.cmicalc(df)
tval <- rnorm(k, 0, 3)
compare_d <- function(what, out, ti) {
    es <- escalc(measure = "SMD", ti = ti, n1i = n1, n2i = n2)
    check(paste(what, "d vs escalc yi / c(df)"), out[, 2], as.numeric(es$yi) / cmi, 1e-9)
    check(paste(what, "yi (exact correction) vs escalc yi"), out[, 5], as.numeric(es$yi), 1e-9)
    check(paste(what, "vi (exact correction) vs escalc vi"), out[, 6], es$vi, 1e-9)
}

out <- run("t", tval, n1, n2)
stopifnot(converted(out))
check("t: passes through", out[, 1], tval, 0)
compare_d("t:", out, tval)

direction <- ifelse(tval < 0, -1, 1)
out <- run("F", tval^2, direction, n1, n2)
stopifnot(converted(out))
check("F: t = direction sqrt(F)", out[, 1], direction * sqrt(tval^2), 1e-15)
compare_d("F:", out, direction * sqrt(tval^2))

p <- exp(runif(k, log(1e-12), 0))
out <- run("p", p, direction, n1, n2)
stopifnot(converted(out))
tp <- direction * qt(p / 2, df, lower.tail = FALSE)
check("p: t = direction qt(p/2, df, upper tail)", out[, 1], tp, 1e-9)
wide <- p >= 1e-4
check("p: t = direction qt(1 - p/2, df) where p >= 1e-4", out[wide, 1], direction[wide] * qt(1 - p[wide] / 2, df[wide]),
      1e-9)
compare_d("p:", out, tp)

dval <- rnorm(k, 0, 1.2)
out <- run("d", dval, n1, n2)
stopifnot(converted(out))
check("d: passes through", out[, 2], dval, 0)
es <- escalc(measure = "SMD", di = dval, n1i = n1, n2i = n2)
check("d: yi (exact correction) vs escalc(di = ...) yi", out[, 5], as.numeric(es$yi), 1e-9)
check("d: vi (exact correction) vs escalc(di = ...) vi", out[, 6], es$vi, 1e-9)

# ---- refusals, never a guess
check_refused("F without a direction is refused", run("F", c(4, 4, 4), c(NA, 0, 2), 20, 20),
              "Direction Must Be 1 or -1.")
check_refused("p without a direction is refused", run("p", c(0.05, 0.05), c(NA, 0), 20, 20),
              "Direction Must Be 1 or -1.")
check_refused("p outside (0, 1] is refused", run("p", c(0, 1.5, 5, NA), 1, 20, 20), "p Must Be Above 0 and at Most 1.")
check_refused("a size below 2 is refused", run("t", 2, 1, 20), "Number of Subjects in Control Group Must Be at Least 2.")
check_refused("negative SE is refused", run("se", 10, -1, 20), "Standard Error of the Mean Must Be Finite and > 0.")
check_refused("CI upper below lower is refused", run("ci", 7, 3, 0.95, 20),
              "Upper Confidence Limit Must Be Finite and Above the Lower Limit.")
check_refused("quartiles out of order are refused", run("iqr", 4, 3, 6, 20),
              "Median Must Not Be Below the First Quartile.")

if (failures > 0) {
    cat(sprintf("%d comparison(s) FAILED\n", failures))
    quit(status = 1)
}
