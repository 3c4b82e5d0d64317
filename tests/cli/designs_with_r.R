# A table mixing every design (two groups, paired measures from summaries,
# differences or a paired t, a point-biserial r with both sizes or a total n,
# two-by-two tables and a reported odds ratio) through talvern-cli, then R:
# for each row, the measure a meta-analyst would take on the d scale, and
# escalc's yi and vi for it from the row's own cells (the reported odds
# ratio's by its published formula), against talvern-cli's design, measure,
# yi and vi, and each interval against its formula written out in R (the
# noncentral t's by uniroot on pt); then rma(yi, vi) on talvern-cli's
# columns against rma on R's.
# Called by agreement_with_r.sh: Rscript designs_with_r.R TALVERN_CLI WORK_DIR HERE
suppressPackageStartupMessages(library(metafor))

args <- commandArgs(trailingOnly = TRUE)
program <- args[1]
work <- args[2]
here <- args[3]
input <- file.path(here, "data", "designs.csv")
output <- file.path(work, "designs_effects.csv")
status <- system2(program, c(input, "-o", output), stderr = FALSE)
if (status != 1) stop(sprintf("talvern-cli exited with %d, not 1 (two rows are refused)", status))
dat <- read.csv(input, stringsAsFactors = FALSE)
ours <- read.csv(output, stringsAsFactors = FALSE)
stopifnot(nrow(ours) == nrow(dat), all(ours$id == dat$id))

has <- function(...) Reduce(`&`, lapply(list(...), function(x) !is.na(x)))
d <- dat
two <- !is.na(d$events1) | !is.na(d$odds_ratio)
pb <- !is.na(d$r_pb)
paired <- !two & !pb & (!is.na(d$n) | !is.na(d$t_paired) | !is.na(d$mean_diff))
groups <- !two & !pb & !paired
# The design and the measure each row should get: SMD for two groups and a
# point-biserial r; SMCR for paired summaries with r (the raw-score metric of
# an independent-groups d), SMCC for differences or a paired t; the logit d
# (OR2DL) for a two-by-two table or an odds ratio.
design <- ifelse(two, "two_by_two", ifelse(pb, "point_biserial", ifelse(paired, "paired", "groups")))
design[two & pb] <- NA
measure <- ifelse(design == "two_by_two", "OR2DL", ifelse(design == "paired",
                  ifelse(has(d$m1, d$sd1, d$r), "SMCR", "SMCC"), "SMD"))

yi <- rep(NA_real_, nrow(d))
vi <- rep(NA_real_, nrow(d))
put <- function(rows, es) {
    yi[rows] <<- as.numeric(es$yi)
    vi[rows] <<- es$vi
}
z95 <- qnorm(0.975)
for (i in seq_len(nrow(d))) {
    x <- d[i, ]
    if (is.na(design[i])) next
    if (design[i] == "groups") {
        put(i, escalc("SMD", m1i = x$m2, sd1i = x$sd2, n1i = x$n2, m2i = x$m1, sd2i = x$sd1, n2i = x$n1))
    } else if (design[i] == "paired" && has(x$m1, x$sd1, x$m2, x$r)) {
        put(i, escalc("SMCR", m1i = x$m2, m2i = x$m1, sd1i = x$sd1, ni = x$n, ri = x$r))
    } else if (design[i] == "paired" && has(x$mean_diff, x$n)) {
        put(i, escalc("SMCC", m1i = x$mean_diff, m2i = 0, sd1i = x$sd_diff, sd2i = 0, ri = 0, ni = x$n))
    } else if (design[i] == "paired" && has(x$t_paired, x$n)) {
        put(i, escalc("SMCC", m1i = x$t_paired / sqrt(x$n), m2i = 0, sd1i = 1, sd2i = 0, ri = 0, ni = x$n))
    } else if (design[i] == "point_biserial") {
        n1 <- if (is.na(x$n1)) x$n / 2 else x$n1
        n2 <- if (is.na(x$n2)) x$n / 2 else x$n2
        t <- x$r_pb * sqrt(n1 + n2 - 2) / sqrt(1 - x$r_pb^2)
        put(i, escalc("SMD", ti = t, n1i = n1, n2i = n2))
    } else if (design[i] == "two_by_two" && has(x$events1)) {
        put(i, escalc("OR2DL", ai = x$events2, n1i = x$n2, ci = x$events1, n2i = x$n1))
    } else if (design[i] == "two_by_two") {
        se <- (log(x$or_ci_upper) - log(x$or_ci_lower)) / (2 * z95)
        put(i, list(yi = log(x$odds_ratio) * sqrt(3) / pi, vi = se^2 * 3 / pi^2))
    }
}

failures <- 0
largest <- 0
check <- function(what, a, b, tolerance = 1e-9) {
    same_na <- identical(is.na(a), is.na(b))
    difference <- if (any(!is.na(a))) max(abs(a - b), na.rm = TRUE) else 0
    ok <- same_na && is.finite(difference) && difference <= tolerance
    largest <<- max(largest, if (is.finite(difference)) difference else Inf)
    cat(sprintf("%-46s %s  largest difference %.3g\n", what, if (ok) "ok" else "FAILED", difference))
    if (!ok) failures <<- failures + 1
}
same <- function(what, a, b) {
    a[is.na(a) | a == ""] <- "-"
    b[is.na(b) | b == ""] <- "-"
    ok <- identical(a, b)
    cat(sprintf("%-46s %s\n", what, if (ok) "ok" else paste("FAILED:", paste(a, collapse = " "), "against",
                                                             paste(b, collapse = " "))))
    if (!ok) failures <<- failures + 1
}
# Every design is in the table, with a yi (the test shows each or fails).
for (wanted in c("groups", "paired", "point_biserial", "two_by_two")) {
    if (!any(design == wanted & !is.na(yi), na.rm = TRUE)) stop(sprintf("no %s row with a yi in %s", wanted, input))
}
complete <- ours$kind == "Complete"
same("design of each row", ours$design, design)
# A paired row without r has no measure: escalc gives SMCR no vi there.
usable <- !is.na(vi)
same("measure of each row", ifelse(complete & usable, ours$measure, ""), ifelse(usable, measure, ""))
check("yi against escalc", ifelse(usable, ours$yi, NA), yi)
check("vi against escalc", ifelse(usable, ours$vi, NA), vi)
same("refused rows have no yi", as.character(is.na(ours$yi)), as.character(!usable))

# Each interval at 95%, from the published formulas written out here.
z <- qnorm(0.975)
J <- function(m) exp(lgamma(m / 2) - log(sqrt(m / 2)) - lgamma((m - 1) / 2))
# The noncentrality interval of an observed t on df (Steiger & Fouladi 1997).
lambda <- function(t, df) {
    bound <- function(p) uniroot(function(ncp) pt(t, df, ncp) - p, c(t - 40, t + 40), tol = 1e-13)$root
    c(bound(0.975), bound(0.025))
}
wanted <- list()
expect <- function(column, rows, values) {
    if (is.null(wanted[[column]])) wanted[[column]] <<- rep(NA_real_, nrow(d))
    wanted[[column]][rows] <<- values
}
for (i in which(!is.na(yi))) {
    x <- d[i, ]
    expect("yi_ci_lower", i, yi[i] - z * sqrt(vi[i]))
    expect("yi_ci_upper", i, yi[i] + z * sqrt(vi[i]))
    if (design[i] == "groups") {
        df <- x$n1 + x$n2 - 2
        sp <- sqrt(((x$n1 - 1) * x$sd1^2 + (x$n2 - 1) * x$sd2^2) / df)
        md <- x$m2 - x$m1
        student <- qt(0.975, df) * sp * sqrt(1 / x$n1 + 1 / x$n2)
        v1 <- x$sd1^2 / x$n1
        v2 <- x$sd2^2 / x$n2
        welch <- qt(0.975, (v1 + v2)^2 / (v1^2 / (x$n1 - 1) + v2^2 / (x$n2 - 1))) * sqrt(v1 + v2)
        delta <- md / x$sd1
        glass <- z * sqrt(1 / x$n1 + 1 / x$n2 + delta^2 / (2 * x$n1))
        k <- sqrt(1 / x$n1 + 1 / x$n2)
        dci <- lambda(md / sp / k, df) * k
        expect("mean_diff_ci_lower", i, md - student)
        expect("mean_diff_ci_upper", i, md + student)
        expect("mean_diff_welch_ci_lower", i, md - welch)
        expect("mean_diff_welch_ci_upper", i, md + welch)
        expect("glass_delta_ci_lower", i, delta - glass)
        expect("glass_delta_ci_upper", i, delta + glass)
        expect("d_ci_lower", i, dci[1])
        expect("d_ci_upper", i, dci[2])
        besd <- abs(dci) / sqrt(dci^2 + 4)
        expect("r_besd_ci_lower", i, if (prod(dci) <= 0) 0 else min(besd))
        expect("r_besd_ci_upper", i, max(besd))
        cles <- pnorm(abs(dci) / sqrt(2))
        expect("cles_ci_lower", i, if (prod(dci) <= 0) 0.5 else min(cles))
        expect("cles_ci_upper", i, max(cles))
    } else if (design[i] == "point_biserial") {
        n1 <- if (is.na(x$n1)) x$n / 2 else x$n1
        n2 <- if (is.na(x$n2)) x$n / 2 else x$n2
        t <- x$r_pb * sqrt(n1 + n2 - 2) / sqrt(1 - x$r_pb^2)
        dci <- lambda(t, n1 + n2 - 2) * sqrt(1 / n1 + 1 / n2)
        expect("d_ci_lower", i, dci[1])
        expect("d_ci_upper", i, dci[2])
    } else if (design[i] == "paired") {
        n <- x$n
        if (has(x$m1, x$sd1, x$m2, x$sd2, x$r)) {
            md <- x$m2 - x$m1
            sdd <- sqrt(x$sd1^2 + x$sd2^2 - 2 * x$r * x$sd1 * x$sd2)
        } else if (has(x$mean_diff)) {
            md <- x$mean_diff
            sdd <- x$sd_diff
        } else {
            md <- NA
            sdd <- NA
        }
        t <- if (has(x$t_paired)) x$t_paired else md / (sdd / sqrt(n))
        l <- lambda(t, n - 1) / sqrt(n)
        g <- J(n - 1)
        expect("d_z_ci_lower", i, l[1])
        expect("d_z_ci_upper", i, l[2])
        expect("g_z_ci_lower", i, g * l[1])
        expect("g_z_ci_upper", i, g * l[2])
        if (has(x$r)) {
            expect("d_rm_ci_lower", i, l[1] * sqrt(2 * (1 - x$r)))
            expect("d_rm_ci_upper", i, l[2] * sqrt(2 * (1 - x$r)))
        }
        if (has(x$sd1, x$sd2, x$r)) {
            expect("d_av_ci_lower", i, l[1] * sdd / ((x$sd1 + x$sd2) / 2))
            expect("g_av_ci_upper", i, g * l[2] * sdd / ((x$sd1 + x$sd2) / 2))
        }
        if (!is.na(md)) {
            half <- qt(0.975, n - 1) * sdd / sqrt(n)
            expect("mean_diff_ci_lower", i, md - half)
            expect("mean_diff_ci_upper", i, md + half)
        }
    }
}
for (column in names(wanted)) {
    rows <- !is.na(wanted[[column]])
    check(sprintf("%s where R has one", column), ours[[column]][rows], wanted[[column]][rows])
}

for (method in c("FE", "DL", "REML")) {
    theirs <- rma(yi, vi, method = method, subset = usable)
    mine <- rma(yi, vi, data = ours, method = method, subset = usable)
    check(sprintf("rma %s: estimate", method), as.numeric(mine$b), as.numeric(theirs$b))
    check(sprintf("rma %s: SE", method), mine$se, theirs$se)
    check(sprintf("rma %s: tau^2", method), mine$tau2, theirs$tau2)
}
cat(sprintf("%d rows, %d with yi; largest difference %.3g\n", nrow(ours), sum(usable), largest))
if (failures > 0) quit(status = 1)
