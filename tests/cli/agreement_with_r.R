# Compares talvern-cli with metafor::escalc(measure = "SMD") and with an
# inversion of R's noncentral t distribution, on a few hundred generated rows.
# Called by agreement_with_r.sh: Rscript agreement_with_r.R TALVERN_CLI WORK_DIR
suppressPackageStartupMessages(library(metafor))

args <- commandArgs(trailingOnly = TRUE)
program <- args[1]
work <- args[2]

set.seed(6)
k <- 300
n1 <- sample(3:150, k, replace = TRUE)
n2 <- sample(3:150, k, replace = TRUE)
m1 <- runif(k, 1, 200)
sd1 <- m1 * runif(k, 0.05, 0.6)
sd2 <- sd1 * runif(k, 0.6, 1.6)
m2 <- pmax(0.01, m1 + runif(k, -1.5, 1.5) * sd1)
rows <- data.frame(id = sprintf("r%03d", seq_len(k)), m1 = m1, sd1 = sd1, n1 = n1, m2 = m2, sd2 = sd2, n2 = n2)

input <- file.path(work, "agreement_input.csv")
# 17 significant digits: both programs read the same doubles.
write.csv(data.frame(lapply(rows, function(x) if (is.numeric(x)) sprintf("%.17g", x) else x)),
          input, row.names = FALSE, quote = FALSE)

run <- function(options, name) {
    output <- file.path(work, name)
    status <- system2(program, c(options, "-o", output, input))
    if (status != 0) stop(sprintf("talvern-cli %s exited with %d", paste(options, collapse = " "), status))
    read.csv(output, stringsAsFactors = FALSE)
}
nct <- run(c("--extras", "--ci", "noncentral-t"), "agreement_nct.csv")
exact <- run(c("--extras", "--ci", "normal", "--correction", "exact"), "agreement_exact.csv")

# Our difference is experimental minus control (group 2 minus group 1);
# escalc's SMD is its group 1 minus its group 2, so the experimental group
# goes in as escalc's group 1.
es <- escalc(measure = "SMD", m1i = m2, sd1i = sd2, n1i = n2, m2i = m1, sd2i = sd1, n2i = n1, data = rows)
df <- n1 + n2 - 2
d_metafor <- as.numeric(es$yi) / metafor:::.cmicalc(df)
s_metafor <- summary(es)

failures <- 0
check <- function(what, ours, theirs, tolerance) {
    difference <- max(abs(ours - theirs) / pmax(1, abs(theirs)))
    ok <- is.finite(difference) && difference <= tolerance
    cat(sprintf("%-58s max difference %.3g (tolerance %g) %s\n", what, difference, tolerance,
                if (ok) "ok" else "FAILED"))
    if (!ok) failures <<- failures + 1
}

stopifnot(all(nct$kind == "Complete"), all(exact$kind == "Complete"), all(nct$id == rows$id))
check("Cohen's d vs escalc yi / c(df)", nct$cohen_d, d_metafor, 1e-9)
check("yi (--correction exact) vs escalc yi", exact$yi, as.numeric(es$yi), 1e-9)
check("vi (--correction exact) vs escalc vi", exact$vi, es$vi, 1e-9)
check("normal CI lower (--correction exact) vs summary(escalc)", exact$unbiased_d_ci_lower, s_metafor$ci.lb, 1e-9)
check("normal CI upper (--correction exact) vs summary(escalc)", exact$unbiased_d_ci_upper, s_metafor$ci.ub, 1e-9)
check("table factor vs c(df) (four decimals; df > 50: 1 - 3/(4df - 1))", nct$bias_correction_table,
      metafor:::.cmicalc(df), 1e-4)
check("exact factor vs metafor's c(df)", nct$bias_correction_exact, metafor:::.cmicalc(df), 1e-9)

# The noncentral t interval: the noncentralities at which the observed t is
# the upper and lower 2.5% point, found with R's pt(). R's pt() switches to
# a normal approximation for noncentralities beyond 37.62, so rows whose
# bounds reach that far are left out: there the methods differ.
scale <- sqrt(n1 * n2 / (n1 + n2))
t <- nct$cohen_d * scale
invert <- function(t, df, p) {
    uniroot(function(ncp) pt(t, df, ncp) - p, c(t - 10, t + 10), extendInt = "downX", tol = 1e-13)$root
}
lower <- suppressWarnings(mapply(invert, t, df, 0.975)) / scale
upper <- suppressWarnings(mapply(invert, t, df, 0.025)) / scale
same_method <- abs(lower * scale) < 37.62 & abs(upper * scale) < 37.62
stopifnot(sum(same_method) >= 200)
cat(sprintf("noncentral t interval compared on %d of %d rows\n", sum(same_method), k))
stopifnot(all(nct$ci_method[same_method] == "noncentral-t"))
check("noncentral-t CI lower of Cohen's d vs R's pt()", nct$cohen_d_ci_lower[same_method], lower[same_method], 1e-6)
check("noncentral-t CI upper of Cohen's d vs R's pt()", nct$cohen_d_ci_upper[same_method], upper[same_method], 1e-6)

if (failures > 0) quit(status = 1)
