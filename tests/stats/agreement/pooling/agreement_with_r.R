# Holds the library's pooling (through the driver, one meta-analysis per line)
# to R's metafor: rma() under every estimator and test, predict() for the
# prediction interval, confint() for the Q-profile intervals of tau2 and I2,
# regtest(), trimfill(), leave1out() and the subgroup recipe (each subgroup's
# rma(), then a fixed-effect rma() of their estimates). The meta-analyses are
# generated: k from 1 to 250, tau2 from 0 to 0.5, and in half of them one
# variance 10^4 times the others. Prints the largest relative difference of
# each quantity and of all of them.
# Run by ctest: Rscript agreement_with_r.R DRIVER WORK_DIR
suppressPackageStartupMessages(library(metafor))

args <- commandArgs(trailingOnly = TRUE)
driver <- args[1]
work <- args[2]
dir.create(work, showWarnings = FALSE, recursive = TRUE)
set.seed(27)

script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
source(file.path(dirname(script), "..", "drivers", "run_driver.R"))

# metafor run to its limits: Fisher scoring to a change of 1e-13, roots to
# 1e-15, and the Q-profile's search not capped at tau2 = 100.
ctrl <- list(threshold = 1e-13, maxiter = 10000, tol = 1e-15)
ci_ctrl <- list(tol = 1e-15, maxiter = 10000, tau2.max = 1e6)
# metafor's threshold is on the absolute change of tau2: where tau2 is large
# (above about 100) a change below 1e-13 is finer than a double resolves, and
# Fisher scoring cannot meet it. Those fits are run to 1e-11 instead.
relaxed <- list(threshold = 1e-11, maxiter = 10000, tol = 1e-15)
fit <- function(yi, vi, model, test, level) {
    tryCatch(rma(yi, vi, method = model, test = test, level = 100 * level, control = ctrl),
             error = function(e) rma(yi, vi, method = model, test = test, level = 100 * level, control = relaxed))
}

failures <- 0
largest <- 0
# Relative difference where |theirs| > 1e-3, absolute below; NA on both
# sides agrees, NA on one side only fails.
check <- function(what, ours, theirs, tolerance = 1e-8, floor = 1e-3) {
    same_na <- is.na(ours) == is.na(theirs)
    both <- !is.na(ours) & !is.na(theirs)
    difference <- if (any(both)) max(abs(ours[both] - theirs[both]) / pmax(floor, abs(theirs[both]))) else 0
    ok <- length(ours) == length(theirs) && all(same_na) && any(both) && difference <= tolerance
    cat(sprintf("%-50s %5d values, max difference %.3g %s\n", what, sum(both), difference,
                if (ok) "ok" else if (!all(same_na)) "FAILED (left out where R is not, or not where R is)" else "FAILED"))
    if (!ok) {
        failures <<- failures + 1
        bad <- which(!same_na | (both & abs(ours - theirs) / pmax(floor, abs(theirs)) > tolerance))
        cat("   first rows:", head(bad, 5), "\n")
    }
    largest <<- max(largest, difference)
}

# Runs the driver; one numeric vector per line.
drive <- function(lines, name) {
    input <- file.path(work, paste0(name, ".in"))
    writeLines(lines, input)
    out <- suppressWarnings(system2(driver, stdin = input, stdout = TRUE))
    if (!is.null(attr(out, "status"))) stop(sprintf("driver failed on %s", input))
    stopifnot(length(out) == length(lines))
    lapply(strsplit(sub("\r$", "", out), "\t", fixed = TRUE), function(f) suppressWarnings(as.numeric(f)))
}
line_of <- function(kind, model, test, level, yi, vi, groups = NULL) {
    paste(kind, model, test, num(level), length(yi), paste(num(yi), collapse = " "), paste(num(vi), collapse = " "),
          if (is.null(groups)) "" else paste(groups, collapse = " "))
}
or_na <- function(expr) tryCatch(suppressWarnings(expr), error = function(e) NULL)

# The meta-analyses: k studies with true effects around 0.3 spread by tau2.
cases <- list()
for (k in c(1, 2, 3, 4, 6, 10, 25, 60, 120, 250)) {
    for (tau2 in if (k > 25) c(0, 0.5) else c(0, 0.02, 0.1, 0.5)) {
        for (big in c(FALSE, TRUE)) {
            vi <- runif(k, 0.005, 0.15)
            if (big) vi[sample.int(k, 1)] <- vi[1] * 1e4
            yi <- rnorm(k, 0.3, sqrt(vi + tau2))
            cases[[length(cases) + 1]] <- list(yi = yi, vi = vi)
        }
    }
}
settings <- rbind(expand.grid(model = c("FE", "DL", "REML", "PM", "ML", "HE", "SJ", "EB"), test = "z"),
                  expand.grid(model = c("DL", "REML", "PM"), test = c("knha", "adhoc")))
settings$model <- as.character(settings$model)
settings$test <- as.character(settings$test)

# What metafor gives for one case under one setting, in the driver's order.
theirs_pool <- function(yi, vi, model, test, level) {
    res <- fit(yi, vi, model, test, level)
    random <- model != "FE"
    pr <- predict(res)
    ci <- if (random && res$k > 1) or_na(confint(res, control = ci_ctrl)$random) else NULL
    rt <- if (res$k >= 3) or_na(regtest(res)) else NULL
    tf <- if (res$k >= 3) or_na(trimfill(res, control = res$control, level = 100 * level)) else NULL
    heterogeneity <- res$k > 1
    c(res$beta[1], res$se, res$zval, res$pval, res$ci.lb, res$ci.ub,
      if (random) c(pr$pi.lb, pr$pi.ub) else c(NA, NA),
      if (random && heterogeneity) res$tau2 else NA,
      if (is.null(ci)) c(NA, NA) else ci[1, 2:3],
      if (heterogeneity) res$I2 else NA,
      if (is.null(ci)) c(NA, NA) else ci[3, 2:3],
      if (heterogeneity) c(res$H2, res$QE, res$QEp) else c(NA, NA, NA),
      if (is.null(rt)) c(NA, NA) else c(rt$zval, rt$pval),
      if (is.null(tf)) rep(NA, 5) else c(tf$k0, tf$side == "right", tf$beta[1], tf$ci.lb, tf$ci.ub))
}
names_pool <- c("estimate", "se", "statistic", "pval", "ci_lb", "ci_ub", "pi_lb", "pi_ub", "tau2", "tau2_ci_lb",
                "tau2_ci_ub", "I2", "I2_ci_lb", "I2_ci_ub", "H2", "Q", "Q_pval", "egger_statistic", "egger_pval",
                "trimfill_k0", "trimfill_side", "trimfill_estimate", "trimfill_ci_lb", "trimfill_ci_ub")

lines <- character(0)
expected <- list()
levels <- c(0.95, 0.9)
for (s in seq_len(nrow(settings))) {
    for (i in seq_along(cases)) {
        level <- levels[1 + (i %% 2)]
        c <- cases[[i]]
        # The larger meta-analyses under the usual settings only: R's matrices make them slow.
        if (length(c$yi) > 25 && !(settings$test[s] == "z" && settings$model[s] %in% c("FE", "DL", "REML", "PM")) &&
            !(settings$test[s] == "knha" && settings$model[s] == "REML")) next
        lines <- c(lines, line_of("pool", settings$model[s], settings$test[s], level, c$yi, c$vi))
        expected[[length(expected) + 1]] <- theirs_pool(c$yi, c$vi, settings$model[s], settings$test[s], level)
    }
}
ours <- do.call(rbind, drive(lines, "pool"))
theirs <- do.call(rbind, expected)
# I2 is a percentage: its differences are taken relative to 1 percentage
# point at least. Where tau2 is near 0, I2 = 100 tau2 / (typical + tau2)
# carries Fisher scoring's absolute convergence threshold on tau2 times
# 100 / typical, which a 1e-3 floor would show as a relative difference.
floors <- ifelse(names_pool %in% c("I2", "I2_ci_lb", "I2_ci_ub"), 1, 1e-3)
for (j in seq_along(names_pool)) check(names_pool[j], ours[, j], theirs[, j], floor = floors[j])

# Leave-one-out, on the cases of up to 25 studies: each study left out in
# turn, fitted as above (leave1out() itself gives NA where the tight control
# cannot be met, and fit() retries those).
lines <- character(0)
expected <- list()
names_l1o <- c("estimate", "se", "statistic", "pval", "ci_lb", "ci_ub", "Q", "Q_pval", "tau2", "I2", "H2")
for (s in seq_len(nrow(settings))) {
    for (c in cases) {
        k <- length(c$yi)
        if (k < 2 || k > 25) next
        lines <- c(lines, line_of("l1o", settings$model[s], settings$test[s], 0.95, c$yi, c$vi))
        for (i in seq_len(k)) {
            r <- fit(c$yi[-i], c$vi[-i], settings$model[s], settings$test[s], 0.95)
            one <- k == 2
            expected[[length(expected) + 1]] <- c(r$beta[1], r$se, r$zval, r$pval, r$ci.lb, r$ci.ub,
                if (one) c(NA, NA) else c(r$QE, r$QEp), if (settings$model[s] == "FE" || one) NA else r$tau2,
                if (one) c(NA, NA) else c(r$I2, r$H2))
        }
    }
}
ours <- matrix(unlist(drive(lines, "l1o")), ncol = length(names_l1o), byrow = TRUE)
theirs <- do.call(rbind, expected)
for (j in seq_along(names_l1o)) {
    check(paste("leave-one-out", names_l1o[j]), ours[, j], theirs[, j], floor = if (names_l1o[j] == "I2") 1 else 1e-3)
}

# Subgroups: three labels at random; each subgroup's own rma(), then the Q of
# a fixed-effect rma() of their estimates.
lines <- character(0)
expected <- list()
for (s in seq_len(nrow(settings))) {
    for (c in cases) {
        k <- length(c$yi)
        if (k < 6 || k > 60) next
        g <- sample(c("a", "b", "c"), k, replace = TRUE)
        g[1:3] <- c("a", "b", "c")
        labels <- unique(g)
        fits <- lapply(labels, function(l) fit(c$yi[g == l], c$vi[g == l], settings$model[s], settings$test[s], 0.95))
        est <- vapply(fits, function(f) f$beta[1], 0)
        se <- vapply(fits, function(f) f$se, 0)
        between <- rma(est, sei = se, method = "FE")
        lines <- c(lines, line_of("subgroup", settings$model[s], settings$test[s], 0.95, c$yi, c$vi, g))
        expected[[length(expected) + 1]] <- c(between$QE, length(labels) - 1, between$QEp, as.vector(rbind(est, se)))
    }
}
ours <- unlist(drive(lines, "subgroup"))
theirs <- unlist(expected)
check("subgroups (Q between, df, p; each estimate and se)", ours, theirs)

cat(sprintf("largest difference of all: %.3g\n", largest))
if (failures > 0) {
    cat(failures, "comparison(s) FAILED\n")
    quit(status = 1)
}
