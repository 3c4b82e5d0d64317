# Holds the library's planning answers (through the driver, one question per
# line) to R: power.t.test(strict = TRUE) for two equal groups and paired
# data, pwr's pwr.t2n.test for unequal groups, R's qt() for the critical t;
# sizes are held exactly (the smallest whole sizes whose power in R reaches
# the power asked), a detectable d by the power R gives it. Where R's pt()
# leaves its exact series (a noncentrality beyond 37.62 or df beyond 4e5),
# and from df 20 000, where its series loses digits (3e-10 at df 356 818),
# the reference is the integral over Z of the chi-square distribution
# function, written out here. Prints the largest difference of each
# comparison. Run by ctest: Rscript agreement_with_r.R DRIVER WORK_DIR
suppressPackageStartupMessages({
    library(pwr)
    library(metafor)
})

args <- commandArgs(trailingOnly = TRUE)
driver <- args[1]
work <- args[2]
dir.create(work, showWarnings = FALSE, recursive = TRUE)
set.seed(30)

script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
source(file.path(dirname(script), "..", "drivers", "run_driver.R"))

failures <- 0
# Relative difference where |theirs| > 1, absolute below.
check <- function(what, ours, theirs, tolerance = 1e-9) {
    ok <- length(ours) == length(theirs) && length(ours) > 0 && !anyNA(ours) && !anyNA(theirs)
    difference <- if (ok) max(abs(ours - theirs) / pmax(1, abs(theirs))) else NA
    ok <- ok && difference <= tolerance
    cat(sprintf("%-66s %4d rows, max difference %.3g %s\n", what, length(ours), difference, if (ok) "ok" else "FAILED"))
    if (!ok) failures <<- failures + 1
}
check_true <- function(what, holds) {
    ok <- length(holds) > 0 && all(holds)
    cat(sprintf("%-66s %4d rows %s\n", what, length(holds), if (ok) "ok" else
        paste("FAILED on rows", paste(head(which(!holds), 5), collapse = " "))))
    if (!ok) failures <<- failures + 1
}
check_refused <- function(what, values, message) {
    got <- attr(values, "message")
    ok <- all(!is.na(got) & got == message)
    cat(sprintf("%-66s %s\n", what, if (ok) "ok" else paste("FAILED:", paste(unique(got), collapse = " | "))))
    if (!ok) failures <<- failures + 1
}

in_pt_range <- function(df, ncp) df <= 2e4 & abs(ncp) <= 37.6
# P(T > t) for T noncentral t: pt() within its exact range, beyond it
# E_Z[P(chi-square_df < df ((Z + ncp) / t)^2)] by integrate().
upper_tail <- function(t, df, ncp) {
    if (in_pt_range(df, ncp)) return(pt(t, df, ncp = ncp, lower.tail = FALSE))
    f <- function(z) ifelse(z + ncp > 0, dnorm(z) * pchisq(df * ((z + ncp) / t)^2, df), 0)
    integrate(f, max(-ncp, -40), 40, rel.tol = 1e-13, abs.tol = 0, subdivisions = 2000L)$value
}

# Power of d with the sizes (n2 = 0: pairs), by R's own functions where
# pt() is exact: power.t.test for equal groups and pairs, pwr.t2n.test otherwise.
r_power <- function(design, sides, alpha, d, n1, n2) {
    alternative <- if (sides == 2) "two.sided" else "one.sided"
    paired <- design == 2
    df <- if (paired) n1 - 1 else n1 + n2 - 2
    factor <- if (paired) sqrt(n1) else 1 / sqrt(1 / n1 + 1 / n2)
    ncp <- abs(d) * factor
    if (!in_pt_range(df, ncp)) {
        q <- qt(alpha / sides, df, lower.tail = FALSE)
        return(upper_tail(q, df, ncp) + if (sides == 2) upper_tail(q, df, -ncp) else 0)
    }
    if (paired || n1 == n2)
        return(power.t.test(n = n1, delta = abs(d), sig.level = alpha, type = if (paired) "paired" else "two.sample",
                            alternative = alternative, strict = TRUE)$power)
    pwr.t2n.test(n1 = n1, n2 = n2, d = abs(d), sig.level = alpha,
                 alternative = if (sides == 2) "two.sided" else "greater")$power
}

log_uniform <- function(k, lo, hi) exp(runif(k, log(lo), log(hi)))
# Alphas and powers over the whole range, with the edges themselves.
alphas <- function(k) c(0.001, 0.2, runif(k - 2, 0.001, 0.2))
powers <- function(k) c(0.5, 0.999, runif(k - 2, 0.5, 0.999))
ds <- function(k) c(0.01, 10, log_uniform(k - 2, 0.01, 10))

# Power from the sizes: two equal groups, pairs, unequal groups.
k <- 100
for (case in list(list(name = "equal groups", design = 1, n1 = round(log_uniform(k, 2, 5000)), n2 = NULL),
                  list(name = "pairs", design = 2, n1 = round(log_uniform(k, 2, 5000)), n2 = 0),
                  list(name = "unequal groups", design = 1, n1 = round(log_uniform(k, 2, 5000)),
                       n2 = round(log_uniform(k, 2, 5000))))) {
    n1 <- case$n1
    n2 <- if (is.null(case$n2)) n1 else rep(case$n2, length.out = k)
    sides <- sample(1:2, k, replace = TRUE)
    alpha <- alphas(k)
    d <- ds(k) * sample(c(-1, 1), k, replace = TRUE)
    ours <- run("power", case$design, sides, alpha, d, n1, n2)
    theirs <- mapply(r_power, case$design, sides, alpha, d, n1, n2)
    df <- if (case$design == 2) n1 - 1 else n1 + n2 - 2
    check(sprintf("power of %s", case$name), ours[, 4], theirs)
    check(sprintf("df and critical t of %s (qt)", case$name), c(ours[, 5], ours[, 6]),
          c(df, qt(alpha / sides, df, lower.tail = FALSE)))
    factor <- if (case$design == 2) sqrt(n1) else 1 / sqrt(1 / n1 + 1 / n2)
    check(sprintf("noncentrality of %s", case$name), ours[, 7], d * factor)
}

# The smallest sizes: the power R gives them reaches the power asked, and the
# next smaller n1 (when there is one) does not; R's own search
# (power.t.test's root, rounded up) where it finds one.
smallest_first <- function(ratio) {
    n1 <- 2
    while (ceiling(n1 * ratio - 1e-9 * n1 * ratio) < 2) n1 <- n1 + 1
    n1
}
k <- 100
for (case in list(list(name = "equal groups", design = 1, ratio = rep(1, k)),
                  list(name = "pairs", design = 2, ratio = rep(1, k)),
                  list(name = "unequal groups", design = 1, ratio = log_uniform(k, 0.1, 10)))) {
    sides <- sample(1:2, k, replace = TRUE)
    alpha <- alphas(k)
    power <- pmax(powers(k), alpha + 0.01)
    d <- ds(k)
    ours <- run("sizes", case$design, sides, alpha, d, power, case$ratio)
    n1 <- ours[, 2]
    n2 <- ours[, 3]
    check_true(sprintf("sizes of %s found", case$name), !is.na(n1))
    reached <- mapply(r_power, case$design, sides, alpha, d, n1, n2)
    check(sprintf("power reached by the sizes of %s", case$name), ours[, 4], reached)
    first <- if (case$design == 2) rep(2, k) else vapply(case$ratio, smallest_first, 0)
    below <- mapply(function(design, s, a, dd, m, r, f) {
        if (m <= f) return(-Inf)
        m2 <- if (design == 2) 0 else ceiling((m - 1) * r - 1e-9 * (m - 1) * r)
        r_power(design, s, a, dd, m - 1, m2)
    }, case$design, sides, alpha, d, n1, case$ratio, first)
    check_true(sprintf("sizes of %s reach the power, one fewer does not", case$name),
               reached >= power & below < power)
    if (all(case$ratio == 1)) {
        root <- mapply(function(s, a, dd, p) tryCatch(
            power.t.test(delta = dd, power = p, sig.level = a, type = if (case$design == 2) "paired" else "two.sample",
                         alternative = if (s == 2) "two.sided" else "one.sided", strict = TRUE,
                         tol = 1e-12)$n, error = function(e) NA), sides, alpha, d, power)
        found <- !is.na(root) & root > 2 & in_pt_range(n1 * 2, d * sqrt(n1))
        check_true(sprintf("sizes of %s are power.t.test's n rounded up", case$name),
                   n1[found] == ceiling(root[found]))
    }
}

# The smallest detectable d: R's power at it is the power asked.
k <- 100
for (case in list(list(name = "equal groups", design = 1, same = TRUE), list(name = "pairs", design = 2),
                  list(name = "unequal groups", design = 1, same = FALSE))) {
    n1 <- round(log_uniform(k, 2, 5000))
    n2 <- if (case$design == 2) rep(0, k) else if (case$same) n1 else round(log_uniform(k, 2, 5000))
    sides <- sample(1:2, k, replace = TRUE)
    alpha <- alphas(k)
    power <- pmax(powers(k), alpha + 0.01)
    ours <- run("detect", case$design, sides, alpha, n1, n2, power)
    check(sprintf("power at the detectable d of %s", case$name),
          mapply(r_power, case$design, sides, alpha, ours[, 1], n1, n2), power)
}

# Numbers needed to treat: Kraemer & Kupfer's and Furukawa's formulas, and
# their limits from d's.
k <- 300
d <- c(-3, -0.01, 0.01, 3, runif(k - 4, -3, 3))
lower <- d - runif(k, 0.01, 1)
upper <- d + runif(k, 0.01, 1)
cer <- runif(k, 0.01, 0.99)
kk <- function(d) 1 / (2 * pnorm(d / sqrt(2)) - 1)
furukawa <- function(d, cer) 1 / (pnorm(d + qnorm(cer)) - cer)
ours <- run("nnt", d, cer, lower, upper)
check("NNT of Kraemer & Kupfer", c(ours[, 1], ours[, 2], ours[, 3]), c(kk(d), kk(upper), kk(lower)))
check("NNT of Furukawa", c(ours[, 4], ours[, 5], ours[, 6]),
      c(furukawa(d, cer), furukawa(upper, cer), furukawa(lower, cer)))

# Pretest-posttest-control: d_ppc2 and its variance (Morris 2008, eq. 8 and
# 25) written out; the difference of the groups' SMCR by escalc, as
# metafor's documentation forms it from Morris (2008).
k <- 300
n1 <- round(log_uniform(k, 3, 500)); n2 <- round(log_uniform(k, 3, 500))
pre1 <- rnorm(k, 50, 10); pre2 <- rnorm(k, 50, 10)
post1 <- pre1 + rnorm(k, 0, 5); post2 <- pre2 + rnorm(k, 3, 5)
sdpre1 <- runif(k, 1, 20); sdpre2 <- runif(k, 1, 20); sdpost1 <- runif(k, 1, 20); sdpost2 <- runif(k, 1, 20)
r <- runif(k, -0.9, 0.95)
ours <- run("ppc", pre1, sdpre1, post1, sdpost1, n1, pre2, sdpre2, post2, sdpost2, n2, r)
sdpre <- sqrt(((n1 - 1) * sdpre1^2 + (n2 - 1) * sdpre2^2) / (n1 + n2 - 2))
cp <- 1 - 3 / (4 * (n1 + n2 - 2) - 1)
dppc2 <- cp * ((post2 - pre2) - (post1 - pre1)) / sdpre
var_ppc2 <- 2 * cp^2 * (1 - r) * ((n1 + n2) / (n1 * n2)) * ((n1 + n2 - 2) / (n1 + n2 - 4)) *
    (1 + dppc2^2 / (2 * (1 - r) * ((n1 + n2) / (n1 * n2)))) - dppc2^2
check("d_ppc2 (Morris 2008)", ours[, 3], dppc2)
check("variance of d_ppc2 (Morris 2008, eq. 25)", ours[, 4], var_ppc2)
treated <- escalc(measure = "SMCR", m1i = post2, m2i = pre2, sd1i = sdpre2, ni = n2, ri = r)
control <- escalc(measure = "SMCR", m1i = post1, m2i = pre1, sd1i = sdpre1, ni = n1, ri = r)
check("SMCR difference (escalc)", c(ours[, 5], ours[, 6]),
      c(treated$yi - control$yi, treated$vi + control$vi))
check_refused("r of 1 refused", run("ppc", 1, 1, 2, 1, 10, 1, 1, 2, 1, 10, 1),
              "Pretest-Posttest r Must Be Above -1 and Below 1.")

# Combined arms: the Cochrane Handbook's formula for two arms, applied in
# turn, against the mean and SD of the pooled subjects' values.
k <- 100
ours <- run("arms", c(rnorm(k, 10, 3)), runif(k, 0.5, 5), sample(2:200, k, replace = TRUE),
            rnorm(k, 12, 3), runif(k, 0.5, 5), sample(2:200, k, replace = TRUE))
combine <- function(m1, s1, n1, m2, s2, n2) {
    n <- n1 + n2
    c(mean = (n1 * m1 + n2 * m2) / n,
      sd = sqrt(((n1 - 1) * s1^2 + (n2 - 1) * s2^2 + n1 * n2 / n * (m1 - m2)^2) / (n - 1)), n = n)
}
input <- read.table(file.path(work, "arms.in"))
theirs <- t(mapply(combine, input$V2, input$V3, input$V4, input$V5, input$V6, input$V7))
check("two arms combined (Cochrane Handbook)", c(ours), c(theirs))
arms <- lapply(1:3, function(i) { x <- rnorm(sample(2:40, 1), i, i); c(mean(x), sd(x), length(x), x) })
three <- run("arms", arms[[1]][1], arms[[1]][2], arms[[1]][3], arms[[2]][1], arms[[2]][2], arms[[2]][3],
             arms[[3]][1], arms[[3]][2], arms[[3]][3])
pooled <- unlist(lapply(arms, function(a) a[-(1:3)]))
check("three arms combined, against the pooled subjects", three[1, ], c(mean(pooled), sd(pooled), length(pooled)))

# Refusals, each with its reason.
check_refused("power at or below alpha refused", run("sizes", 1, 2, 0.05, 0.5, c(0.05, 0.01), 1),
              "Power Must Be Above Alpha and Below 1.")
check_refused("d = 0 refused for sizes", run("sizes", c(1, 2), 2, 0.05, 0, 0.8, 1),
              "d Must Not Be 0: at d = 0 No Size Gives More Power Than Alpha.")
check_refused("one subject in a group refused", run("power", 1, 2, 0.05, 0.5, c(1, 10), c(10, 1))[1, , drop = FALSE],
              "Size of the First Group Must Be at Least 2.")
check_refused("one pair refused", run("detect", 2, 1, 0.05, 1, 0, 0.8), "Number of Pairs Must Be at Least 2.")

if (failures > 0) stop(sprintf("%d comparisons failed", failures))
cat("all comparisons agree\n")
