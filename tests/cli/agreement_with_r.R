# Compares talvern-cli with metafor::escalc(measure = "SMD") and with an
# inversion of R's noncentral t distribution, on a few hundred generated rows.
# Called by agreement_with_r.sh: Rscript agreement_with_r.R TALVERN_CLI WORK_DIR
suppressPackageStartupMessages(library(metafor))

args <- commandArgs(trailingOnly = TRUE)
program <- args[1]
work <- args[2]
here <- args[3] # this directory, for the fixture files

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

# ---- One row, one source: rows that report a t or a d, against
# escalc(ti = ..., di = ...). Our t and d are positive when the experimental
# mean (our group 2) is the higher; escalc's are its group 1 minus its group 2,
# so our group 2 goes in as its group 1.
ks <- 300
sn1 <- c(2, 2, sample(2:150, ks - 2, replace = TRUE))
sn2 <- c(2, 3, sample(2:150, ks - 2, replace = TRUE))
st <- runif(ks, -6, 6)
sd_reported <- runif(ks, -2, 2)
is_t <- seq_len(ks) %% 2 == 1
study_rows <- data.frame(id = sprintf("s%03d", seq_len(ks)), n1 = sn1, n2 = sn2,
                         t = ifelse(is_t, sprintf("%.17g", st), "NA"),
                         d = ifelse(is_t, "NA", sprintf("%.17g", sd_reported)))
study_input <- file.path(work, "agreement_study_input.csv")
write.csv(study_rows, study_input, row.names = FALSE, quote = FALSE)
study_output <- file.path(work, "agreement_study.csv")
status <- system2(program, c("--extras", "--ci", "normal", "--correction", "exact", "-o", study_output, study_input))
if (status != 0) stop(sprintf("talvern-cli on study rows exited with %d", status))
study <- read.csv(study_output, stringsAsFactors = FALSE)
stopifnot(all(study$kind == "Complete"), all(study$id == study_rows$id),
          all(study$source == ifelse(is_t, "t", "d")), all(is.na(study$pooled_sd)), all(is.na(study$cles)))
es_t <- escalc(measure = "SMD", ti = st[is_t], n1i = sn2[is_t], n2i = sn1[is_t])
es_d <- escalc(measure = "SMD", di = sd_reported[!is_t], n1i = sn2[!is_t], n2i = sn1[!is_t])
check("yi of t rows vs escalc(ti = t)", study$yi[is_t], as.numeric(es_t$yi), 1e-9)
check("vi of t rows vs escalc(ti = t)", study$vi[is_t], es_t$vi, 1e-9)
check("yi of d rows vs escalc(di = d)", study$yi[!is_t], as.numeric(es_d$yi), 1e-9)
check("vi of d rows vs escalc(di = d)", study$vi[!is_t], es_d$vi, 1e-9)

# ---- The mixed file, each row from another source: every row's yi and vi
# against escalc on the means and SDs (or the t) that the published methods
# give, written out here; and rma() reads the output as it is.
mixed_input <- file.path(here, "data", "mixed_sources.csv")
mixed_output <- file.path(work, "agreement_mixed.csv")
status <- system2(program, c("--extras", "--correction", "exact", "-o", mixed_output, mixed_input))
if (status != 0) stop(sprintf("talvern-cli on the mixed file exited with %d", status))
mixed <- read.csv(mixed_output, stringsAsFactors = FALSE)
x <- read.csv(mixed_input, stringsAsFactors = FALSE)
stopifnot(all(mixed$kind == "Complete"), nrow(mixed) == nrow(x), !anyDuplicated(mixed$source))
level <- ifelse(is.na(x$ci_level), 0.95, x$ci_level / 100)
xi <- function(n) 2 * qnorm((n - 0.375) / (n + 0.25))        # Wan et al. (2014)
eta <- function(n) 2 * qnorm((0.75 * n - 0.125) / (n + 0.25)) # Wan et al. (2014)
group <- function(m, sd, se, lo, hi, med, q1, q3, a, b, n) {
    w1 <- 2.2 / (2.2 + n^0.75)
    w2 <- 0.7 - 0.72 / n^0.55
    five <- !is.na(med) & !is.na(q1) & !is.na(a)
    iqr <- !is.na(med) & !is.na(q1) & is.na(a)
    range <- !is.na(med) & is.na(q1) & !is.na(a)
    mean <- ifelse(!is.na(m), m, ifelse(!is.na(lo), (lo + hi) / 2,
            ifelse(five, w1 * (a + b) / 2 + w2 * (q1 + q3) / 2 + (1 - w1 - w2) * med,       # Luo et al. (2018)
            ifelse(iqr, (0.7 + 0.39 / n) * (q1 + q3) / 2 + (0.3 - 0.39 / n) * med,
                   4 / (4 + n^0.75) * (a + b) / 2 + n^0.75 / (4 + n^0.75) * med))))
    spread <- ifelse(!is.na(sd), sd, ifelse(!is.na(se), se * sqrt(n),                         # Cochrane 6.5.2.2
              ifelse(!is.na(lo), sqrt(n) * (hi - lo) / (2 * qt(1 - (1 - level) / 2, n - 1)),
              ifelse(five, (b - a) / ((2 + 0.14 * n^0.6) * qnorm((n - 0.375) / (n + 0.25))) + # Shi et al. (2020)
                               (q3 - q1) / ((2 + 2 / (0.07 * n^0.6)) * qnorm((0.75 * n - 0.125) / (n + 0.25))),
              ifelse(iqr, (q3 - q1) / eta(n), (b - a) / xi(n))))))
    list(mean = mean, sd = spread)
}
g1 <- with(x, group(m1, sd1, se1, ci1_lower, ci1_upper, median1, q1_1, q3_1, min1, max1, n1))
g2 <- with(x, group(m2, sd2, se2, ci2_lower, ci2_upper, median2, q1_2, q3_2, min2, max2, n2))
df_mixed <- x$n1 + x$n2 - 2
ti <- ifelse(!is.na(x$t), x$t, ifelse(!is.na(x$F), x$direction * sqrt(x$F),
      ifelse(!is.na(x$p), x$direction * qt(x$p / 2, df_mixed, lower.tail = FALSE),
             x$d / sqrt(1 / x$n1 + 1 / x$n2))))
by_groups <- !is.na(g1$mean) & !is.na(g2$mean)
es_groups <- escalc(measure = "SMD", m1i = g2$mean, sd1i = g2$sd, n1i = x$n2, m2i = g1$mean, sd2i = g1$sd, n2i = x$n1)
es_study <- escalc(measure = "SMD", ti = ti, n1i = x$n2, n2i = x$n1)
expected_yi <- ifelse(by_groups, as.numeric(es_groups$yi), as.numeric(es_study$yi))
expected_vi <- ifelse(by_groups, es_groups$vi, es_study$vi)
stopifnot(sum(by_groups) == 8, sum(!by_groups) == 4)
check("mixed sources: yi vs the published conversions and escalc", mixed$yi, expected_yi, 1e-9)
check("mixed sources: vi vs the published conversions and escalc", mixed$vi, expected_vi, 1e-9)
fit <- rma(yi, vi, data = mixed)
stopifnot(fit$k == nrow(mixed), is.finite(fit$beta[1]))
cat(sprintf("rma(yi, vi) on the mixed file's output: k = %d, estimate %.4f\n", fit$k, fit$beta[1]))

# ---- The research rules: means of any sign, zero means, two subjects a
# group and missing cells (NA, empty), against escalc, which computes d for
# every row whose six values are there and gives NA otherwise.
set.seed(11)
k <- 200
research <- data.frame(id = sprintf("s%03d", seq_len(k)), m1 = runif(k, -50, 50), sd1 = runif(k, 0.5, 20),
                       n1 = sample(2:40, k, replace = TRUE), m2 = runif(k, -50, 50), sd2 = runif(k, 0.5, 20),
                       n2 = sample(2:40, k, replace = TRUE))
research$m1[1:10] <- 0
research$m2[5:14] <- -research$m1[5:14]
cells <- c("m1", "sd1", "n1", "m2", "sd2", "n2")
research_text <- data.frame(lapply(research, function(x) if (is.numeric(x)) sprintf("%.17g", x) else x))
for (i in seq(20, k, by = 9)) research_text[i, cells[(i %% 6) + 1]] <- if (i %% 2 == 0) "NA" else ""
research_input <- file.path(work, "research_input.csv")
write.csv(research_text, research_input, row.names = FALSE, quote = FALSE)
research_output <- file.path(work, "research_output.csv")
status <- system2(program, c("--extras", "--ci", "none", "--correction", "exact", "-o", research_output,
                             research_input), stderr = FALSE)
if (!(status %in% c(0, 1))) stop(sprintf("talvern-cli on the research rows exited with %d", status))
ours <- read.csv(research_output, stringsAsFactors = FALSE)
values <- data.frame(lapply(research_text[cells], function(x) suppressWarnings(as.numeric(x))))
theirs <- escalc(measure = "SMD", m1i = m2, sd1i = sd2, n1i = n2, m2i = m1, sd2i = sd1, n2i = n1, data = values)
complete <- !is.na(theirs$yi)
cat(sprintf("research rules: %d of %d rows complete for escalc, %d for talvern-cli\n", sum(complete), k,
            sum(ours$kind == "Complete")))
if (!identical(ours$kind == "Complete", complete)) {
    cat("research rules: the rows talvern-cli computes are not those escalc computes FAILED\n")
    failures <- failures + 1
}
check("research rules: yi vs escalc yi (negative means, n = 2)", ours$yi[complete], as.numeric(theirs$yi)[complete],
      1e-9)
check("research rules: vi vs escalc vi", ours$vi[complete], theirs$vi[complete], 1e-9)

if (failures > 0) quit(status = 1)
