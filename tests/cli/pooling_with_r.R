# talvern-cli --pool beside R's metafor on published data sets: metadat's
# dat.bcg (log risk ratios from escalc, saved by write.csv, with a subgroup
# column) and dat.normand1999 (groups' means, SDs and sizes, pooled from the
# rows talvern-cli computes). Every column of every record is compared with
# rma(), predict(), confint(), regtest(), trimfill(), leave1out() and the
# subgroup recipe, under several models and tests; the jsonl records must
# hold the same numbers as the csv ones; a study that cannot be pooled is
# named on standard error by its line.
# Called by agreement_with_r.sh: Rscript pooling_with_r.R TALVERN_CLI WORK_DIR
suppressPackageStartupMessages(library(metafor))

args <- commandArgs(trailingOnly = TRUE)
program <- args[1]
work <- args[2]
if (!requireNamespace("metadat", quietly = TRUE)) {
    cat("FAILED: R's metadat package is not installed (run tools/install-deps.sh: r-cran-metadat)\n")
    quit(status = 1)
}
ctrl <- list(threshold = 1e-13, maxiter = 10000, tol = 1e-15)
ci_ctrl <- list(tol = 1e-15, maxiter = 10000, tau2.max = 1e6)
failures <- 0
largest <- 0
check <- function(what, ours, theirs, tolerance = 1e-8) {
    ours <- as.numeric(ours)
    theirs <- as.numeric(theirs)
    same_na <- is.na(ours) == is.na(theirs)
    both <- !is.na(ours) & !is.na(theirs)
    difference <- if (any(both)) max(abs(ours[both] - theirs[both]) / pmax(1e-3, abs(theirs[both]))) else 0
    ok <- length(ours) == length(theirs) && all(same_na) && difference <= tolerance
    if (!ok) {
        cat(sprintf("FAILED %s: difference %.3g; ours %s; R's %s\n", what, difference,
                    paste(ours, collapse = " "), paste(theirs, collapse = " ")))
        failures <<- failures + 1
    }
    largest <<- max(largest, difference)
}
cli <- function(options, input, format = "csv", stderr = FALSE) {
    output <- file.path(work, paste0("pooled.", format))
    errors <- file.path(work, "pooled.err")
    status <- system2(program, c(options, "-f", format, "-o", output, input), stderr = errors)
    if (status != 0) stop(sprintf("talvern-cli %s exited with %d", paste(options, collapse = " "), status))
    if (stderr) return(readLines(errors))
    if (format == "csv") read.csv(output, stringsAsFactors = FALSE, na.strings = "") else readLines(output)
}

# What R gives for one record: the pooled columns after group, model and test.
r_record <- function(res, level, sizes = NULL) {
    random <- res$method != "FE"
    pr <- predict(res)
    ci <- if (random) confint(res, control = ci_ctrl)$random else matrix(NA, 3, 3)
    rt <- if (res$k >= 3) regtest(res) else NULL
    tf <- if (res$k >= 3) trimfill(res, control = ctrl, level = 100 * level) else NULL
    c(k = res$k, estimate = res$beta[1], se = res$se, statistic = res$zval, pval = res$pval, ci_lb = res$ci.lb,
      ci_ub = res$ci.ub, pi_lb = if (random) pr$pi.lb else NA, pi_ub = if (random) pr$pi.ub else NA,
      tau2 = if (random) res$tau2 else NA, tau2_ci_lb = ci[1, 2], tau2_ci_ub = ci[1, 3],
      tau = if (random) sqrt(res$tau2) else NA, I2 = res$I2, I2_ci_lb = ci[3, 2], I2_ci_ub = ci[3, 3], H2 = res$H2,
      Q = res$QE, Q_df = res$k - 1, Q_pval = res$QEp,
      egger_z = if (is.null(rt)) NA else rt$zval, egger_pval = if (is.null(rt)) NA else rt$pval,
      trimfill_k0 = if (is.null(tf)) NA else tf$k0, trimfill_estimate = if (is.null(tf)) NA else tf$beta[1],
      trimfill_ci_lb = if (is.null(tf)) NA else tf$ci.lb, trimfill_ci_ub = if (is.null(tf)) NA else tf$ci.ub)
}
compare <- function(what, ours, theirs) {
    for (name in names(theirs)) check(paste(what, name), ours[[name]], theirs[[name]])
}

# dat.bcg: log risk ratios, allocation as the subgroups.
bcg <- escalc(measure = "RR", ai = tpos, bi = tneg, ci = cpos, di = cneg, data = metadat::dat.bcg)
bcg_file <- file.path(work, "bcg.csv")
write.csv(data.frame(id = bcg$author, yi = bcg$yi, vi = bcg$vi, alloc = bcg$alloc), bcg_file, row.names = FALSE)
for (setting in list(c("REML", "z", 0.95), c("DL", "knha", 0.9), c("PM", "adhoc", 0.95), c("FE", "z", 0.95),
                     c("SJ", "z", 0.95), c("ML", "knha", 0.95))) {
    model <- setting[1]
    test <- setting[2]
    level <- as.numeric(setting[3])
    ours <- cli(c("--pool", model, "--pool-test", test, "--level", setting[3], "--subgroup", "alloc"), bcg_file)
    what <- paste("dat.bcg", model, test)
    res <- rma(yi, vi, data = bcg, method = model, test = test, level = 100 * level, control = ctrl)
    compare(paste(what, "whole"), ours[1, ], r_record(res, level))
    stopifnot(is.na(ours$group[1]) || ours$group[1] == "", all(ours$model == model), all(ours$test == test))
    groups <- unique(bcg$alloc)
    stopifnot(identical(ours$group[-1], groups))
    fits <- lapply(groups, function(g) rma(yi, vi, data = bcg, subset = alloc == g, method = model, test = test,
                                           level = 100 * level, control = ctrl))
    for (i in seq_along(groups)) compare(paste(what, groups[i]), ours[i + 1, ], r_record(fits[[i]], level))
    between <- rma(vapply(fits, function(f) f$beta[1], 0), sei = vapply(fits, function(f) f$se, 0), method = "FE")
    check(paste(what, "Q_between"), ours$Q_between[1], between$QE)
    check(paste(what, "Q_between_df"), ours$Q_between_df[1], length(groups) - 1)
    check(paste(what, "Q_between_pval"), ours$Q_between_pval[1], between$QEp)
    # The same records as JSON Lines.
    json <- cli(c("--pool", model, "--pool-test", test, "--level", setting[3], "--subgroup", "alloc"), bcg_file, "jsonl")
    estimates <- as.numeric(sub(".*\"estimate\":([^,]*),.*", "\\1", json))
    check(paste(what, "jsonl estimates"), estimates, ours$estimate, 0)
}

# Leave-one-out.
ours <- cli(c("--pool", "REML", "--leave-one-out"), bcg_file)
l1 <- leave1out(rma(yi, vi, data = bcg, control = ctrl))
stopifnot(identical(ours$group, bcg$author))
for (column in c("estimate", "se", "pval", "Q", "tau2", "I2", "H2")) {
    check(paste("leave-one-out", column), ours[[column]], l1[[column]])
}
check("leave-one-out ci_lb", ours$ci_lb, l1$ci.lb)
check("leave-one-out ci_ub", ours$ci_ub, l1$ci.ub)
check("leave-one-out statistic", ours$statistic, l1$zval)

# Trim-and-fill's two estimators on asymmetric funnels (small studies with
# larger effects), whose missing studies lie on either side.
set.seed(27)
for (i in 1:4) {
    vi <- runif(15, 0.005, 0.2)
    yi <- rnorm(15, 0.3, sqrt(vi + 0.02)) + (if (i %% 2 == 0) -1 else 1) * 1.5 * sqrt(vi)
    file <- file.path(work, "funnel.csv")
    write.csv(data.frame(yi = yi, vi = vi), file, row.names = FALSE)
    for (model in c("REML", "FE")) {
        for (estimator in c("L0", "R0")) {
            ours <- cli(c("--pool", model, "--trimfill", estimator), file)
            tf <- trimfill(rma(yi, vi, method = model, control = ctrl), estimator = estimator, control = ctrl)
            what <- paste("trim-and-fill", estimator, model, "funnel", i)
            check(paste(what, "k0"), ours$trimfill_k0, tf$k0, 0)
            stopifnot(ours$trimfill_side == tf$side)
            check(paste(what, "estimate"), ours$trimfill_estimate, tf$beta[1])
            check(paste(what, "ci"), c(ours$trimfill_ci_lb, ours$trimfill_ci_ub), c(tf$ci.lb, tf$ci.ub))
        }
    }
}

# dat.normand1999 from its groups, the rows computed first (SMD), with a study
# that cannot be pooled (its SD missing).
normand <- metadat::dat.normand1999
normand_file <- file.path(work, "normand.csv")
table <- data.frame(id = normand$study, m1 = normand$m2i, sd1 = normand$sd2i, n1 = normand$n2i, m2 = normand$m1i,
                    sd2 = normand$sd1i, n2 = normand$n1i)
table <- rbind(table, data.frame(id = "no_sd", m1 = 1, sd1 = NA, n1 = 10, m2 = 2, sd2 = 1, n2 = 10))
write.csv(table, normand_file, row.names = FALSE, na = "")
es <- escalc(measure = "SMD", m1i = m1i, sd1i = sd1i, n1i = n1i, m2i = m2i, sd2i = sd2i, n2i = n2i, data = normand)
ours <- cli(c("--pool", "REML", "--egger", "sizes"), normand_file)
res <- rma(yi, vi, data = es, control = ctrl)
theirs <- r_record(res, 0.95)
sizes <- rma(yi, vi, mods = ~ sqrt(1 / n1i + 1 / n2i), data = es, control = ctrl)
theirs[c("egger_z", "egger_pval")] <- c(sizes$zval[2], sizes$pval[2])
compare("dat.normand1999 REML", ours[1, ], theirs)
notes <- cli(c("--pool", "REML"), normand_file, stderr = TRUE)
wanted <- sprintf("1 of %d studies not pooled: line %d", nrow(table), nrow(table) + 1)
if (!any(grepl(wanted, notes, fixed = TRUE))) {
    cat("FAILED: standard error does not say \"", wanted, "\":\n", paste(notes, collapse = "\n"), "\n", sep = "")
    failures <- failures + 1
}

cat(sprintf("largest difference: %.3g\n", largest))
if (failures > 0) {
    cat(failures, "comparison(s) FAILED\n")
    quit(status = 1)
}
cat("ok\n")
