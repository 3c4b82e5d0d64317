# Holds the library's designs (through the driver, one comparison per line) to
# R: metafor's escalc for SMCC, SMCR, SMDH, SMD1, SMD (from a t), OR, RR, RD,
# OR2DL and OR2DN; effectsize for d to r, the common-language effect size and
# the logit d of an odds ratio; R's qt() and pt() for the intervals; and the
# published formulas written out here for the rest. Prints the largest
# difference of each comparison and of all of them.
# Run by ctest: Rscript agreement_with_r.R DRIVER WORK_DIR
suppressPackageStartupMessages({
    library(metafor)
    library(effectsize)
})

args <- commandArgs(trailingOnly = TRUE)
driver <- args[1]
work <- args[2]
dir.create(work, showWarnings = FALSE, recursive = TRUE)
set.seed(17)

script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
source(file.path(dirname(script), "..", "drivers", "run_driver.R"))
converted <- function(values) all(is.na(attr(values, "message")))

failures <- 0
largest <- 0
# Relative difference where |theirs| > 1, absolute below; NA on both sides
# agrees, NA on one side only fails.
check <- function(what, ours, theirs, tolerance = 1e-9) {
    same_na <- is.na(ours) == is.na(theirs)
    both <- !is.na(ours) & !is.na(theirs)
    difference <- if (any(both)) max(abs(ours[both] - theirs[both]) / pmax(1, abs(theirs[both]))) else 0
    ok <- length(ours) == length(theirs) && all(same_na) && any(both) && difference <= tolerance
    cat(sprintf("%-66s %4d rows, max difference %.3g %s\n", what, sum(both), difference,
                if (ok) "ok" else if (!all(same_na)) "FAILED (left out where R is not, or not where R is)" else "FAILED"))
    if (!ok) failures <<- failures + 1
    largest <<- max(largest, difference)
}
# Statistics left out on every row given.
check_left_out <- function(what, ours) {
    ok <- length(ours) > 0 && all(is.na(ours))
    cat(sprintf("%-66s %s\n", what, if (ok) "ok" else "FAILED"))
    if (!ok) failures <<- failures + 1
}
check_refused <- function(what, values, message) {
    got <- attr(values, "message")
    ok <- all(!is.na(got) & got == message)
    cat(sprintf("%-66s %s\n", what, if (ok) "ok" else paste("FAILED:", paste(unique(got), collapse = " | "))))
    if (!ok) failures <<- failures + 1
}

z_of <- function(level) qnorm(1 - (1 - level) / 2)
cmi <- function(df) metafor:::.cmicalc(df)

# The noncentralities at which t is the upper and the lower (1 - level) / 2
# point, found with R's pt(). R's pt() switches to a normal approximation for
# noncentralities beyond 37.62, so bounds that reach that far come out NA and
# those rows are compared on their point estimates only.
ncp_bounds <- function(t, df, level) {
    invert <- function(t, df, p) {
        uniroot(function(ncp) pt(t, df, ncp) - p, c(t - 10, t + 10), extendInt = "downX", tol = 1e-14)$root
    }
    lower <- upper <- rep(NA_real_, length(t))
    for (i in seq_along(t)) {
        if (is.na(t[i]) || df[i] < 2) next
        alpha <- 1 - level[i]
        lo <- suppressWarnings(invert(t[i], df[i], 1 - alpha / 2))
        hi <- suppressWarnings(invert(t[i], df[i], alpha / 2))
        if (abs(lo) < 37.62 && abs(hi) < 37.62) {
            lower[i] <- lo
            upper[i] <- hi
        }
    }
    cbind(lower, upper)
}
# Our interval where R has one; R's NA (beyond pt()'s exact range) leaves the row out.
where_r <- function(ours, theirs) ifelse(is.na(theirs), NA, ours)

# An interval of an even function f of d that grows with |d|: f(0) as the
# lower bound where d's interval spans 0.
through_absolute <- function(lower, upper, f) {
    a <- f(abs(lower)); b <- f(abs(upper))
    spans <- lower <= 0 & upper >= 0
    cbind(ifelse(spans, f(0), pmin(a, b)), pmax(a, b))
}

k <- 300
levels <- c(0.8, 0.9, 0.95, 0.99)

# ---- paired measures from both measurements' summaries ---------------------
n <- c(2, 2, 3, 3, 3, sample(4:400, k - 5, replace = TRUE))
r <- c(runif(k - 60, -0.9, 0.98), runif(20, -1e-3, 1e-3), 1 - 10^runif(20, -4, -1.5), rep(NA, 20))
r <- sample(r)
m1 <- runif(k, -50, 50)
sd1 <- exp(runif(k, log(0.05), log(30)))
sd2 <- sd1 * exp(runif(k, -1, 1))
m2 <- m1 + rnorm(k, 0, 1) * (sd1 + sd2) / 2
level <- sample(levels, k, replace = TRUE)
out <- run("paired", m1, sd1, m2, sd2, n, r, level)
stopifnot(converted(out))
sdd <- sqrt(sd1^2 + sd2^2 - 2 * r * sd1 * sd2)
dz <- (m2 - m1) / sdd
drm <- dz * sqrt(2 * (1 - r))
dav <- (m2 - m1) / ((sd1 + sd2) / 2)
J <- cmi(n - 1)
check("paired: d_z = (m2 - m1) / SD of the differences", out[, 1], dz)
check("paired: g_z = c(n - 1) d_z", out[, 2], J * dz)
check("paired: d_rm = d_z sqrt(2 (1 - r)) (Morris & DeShon 2002)", out[, 7], drm)
check("paired: g_rm = c(n - 1) d_rm", out[, 8], J * drm)
check("paired: d_av = (m2 - m1) / ((sd1 + sd2) / 2) (Cumming 2012)", out[, 13], dav)
check("paired: g_av = c(n - 1) d_av", out[, 14], ifelse(n > 2, J * dav, NA))
smcc <- escalc(measure = "SMCC", m1i = m2, m2i = m1, sd1i = sd2, sd2i = sd1, ni = n, ri = r)
smcr <- escalc(measure = "SMCR", m1i = m2, m2i = m1, sd1i = sd1, ni = n, ri = r)
check("paired: SMCC yi vs escalc", out[, 19], as.numeric(smcc$yi))
check("paired: SMCC vi vs escalc", out[, 20], smcc$vi)
# escalc gives SMCR's yi without r too, but no vi; the library leaves out both.
check("paired: SMCR yi vs escalc (left out without r)", out[, 21], ifelse(is.na(r), NA, as.numeric(smcr$yi)))
check("paired: SMCR vi vs escalc", out[, 22], smcr$vi)
check("paired: t = d_z sqrt(n)", out[, 23], dz * sqrt(n))
half <- qt(1 - (1 - level) / 2, n - 1) * sdd / sqrt(n)
check("paired: mean difference CI, lower (Student, n - 1 df)", out[, 24], (m2 - m1) - half)
check("paired: mean difference CI, upper", out[, 25], (m2 - m1) + half)
ncp <- ncp_bounds(dz * sqrt(n), n - 1, level)
cat(sprintf("paired: noncentral t intervals compared on %d rows\n", sum(!is.na(ncp[, 1]))))
stopifnot(sum(!is.na(ncp[, 1])) >= 200)
scales <- list(d_z = 1 / sqrt(n), d_rm = sqrt(2 * (1 - r)) / sqrt(n), d_av = sdd / ((sd1 + sd2) / 2 * sqrt(n)))
for (i in seq_along(scales)) {
    col <- 6 * (i - 1)
    name <- names(scales)[i]
    check(sprintf("paired: %s CI lower (noncentral t, Algina & Keselman 2003)", name), where_r(out[, col + 3], ncp[, 1]),
          ncp[, 1] * scales[[i]])
    check(sprintf("paired: %s CI upper", name), where_r(out[, col + 4], ncp[, 2]), ncp[, 2] * scales[[i]])
    check(sprintf("paired: %s's corrected form CI, both bounds times c(n - 1)", name),
          where_r(out[, c(col + 5, col + 6)], ncp), ncp * scales[[i]] * J)
}
check_left_out("paired, two pairs: no SMCC, SMCR or interval", out[n == 2, c(3, 19, 21)])
check_left_out("paired without r: no d_z, d_rm, SMCC, SMCR, d_av interval", out[is.na(r), c(1, 7, 15, 19, 21)])

# ---- paired measures from the differences, and from a paired t --------------
md <- m2 - m1
rd <- ifelse(is.na(r), NA, r)
sdd_or <- ifelse(is.na(sdd), sd1, sdd)
zeros <- rep(0, k)
out <- run("diff", md, sdd_or, n, rd, level)
stopifnot(converted(out))
es <- escalc(measure = "SMCC", m1i = md, m2i = zeros, sd1i = sdd_or, sd2i = zeros, ri = zeros, ni = n)
check("differences: d_z", out[, 1], md / sdd_or)
check("differences: d_rm where r is given", out[, 7], md / sdd_or * sqrt(2 * (1 - rd)))
check("differences: SMCC yi vs escalc", out[, 19], as.numeric(es$yi))
check("differences: SMCC vi vs escalc", out[, 20], es$vi)
check_left_out("differences: no d_av, no SMCR", out[, c(13, 21)])
tp <- rnorm(k, 0, 3)
out <- run("tpaired", tp, n, rd, level)
stopifnot(converted(out))
es <- escalc(measure = "SMCC", m1i = tp / sqrt(n), m2i = zeros, sd1i = zeros + 1, sd2i = zeros, ri = zeros, ni = n)
check("paired t: d_z = t / sqrt(n)", out[, 1], tp / sqrt(n))
check("paired t: SMCC yi vs escalc", out[, 19], as.numeric(es$yi))
check("paired t: SMCC vi vs escalc", out[, 20], es$vi)
ncp <- ncp_bounds(tp, n - 1, level)
check("paired t: d_z CI lower", where_r(out[, 3], ncp[, 1]), ncp[, 1] / sqrt(n))
check("paired t: d_z CI upper", where_r(out[, 4], ncp[, 2]), ncp[, 2] / sqrt(n))

# ---- two independent groups: unequal variances and the intervals ----------
n1 <- c(2, 2, 3, 3, sample(2:300, k - 4, replace = TRUE))
n2 <- c(2, 3, 2, 3, sample(2:300, k - 4, replace = TRUE))
gm1 <- runif(k, -50, 50)
gsd1 <- exp(runif(k, log(0.05), log(30)))
gsd2 <- gsd1 * exp(runif(k, -1.5, 1.5))
gm2 <- gm1 + rnorm(k, 0, 1) * (gsd1 + gsd2) / 2
out <- run("groups", gm1, gsd1, n1, gm2, gsd2, n2, level)
stopifnot(converted(out))
smdh <- escalc(measure = "SMDH", m1i = gm2, sd1i = gsd2, n1i = n2, m2i = gm1, sd2i = gsd1, n2i = n1)
smd1 <- escalc(measure = "SMD1", m1i = gm2, sd1i = gsd2, n1i = n2, m2i = gm1, sd2i = gsd1, n2i = n1)
check("groups: Bonett's d = diff / sqrt((sd1^2 + sd2^2) / 2)", out[, 1], (gm2 - gm1) / sqrt((gsd1^2 + gsd2^2) / 2))
check("groups: SMDH yi vs escalc (Bonett 2008)", out[, 2], as.numeric(smdh$yi))
check("groups: SMDH vi vs escalc", out[, 3], smdh$vi)
check("groups: Glass's delta = diff / sd1", out[, 4], (gm2 - gm1) / gsd1)
check("groups: SMD1 yi vs escalc (NA for a control group of 2)", out[, 5], as.numeric(smd1$yi))
check("groups: SMD1 vi vs escalc", out[, 6], smd1$vi)
df <- n1 + n2 - 2
sp <- sqrt(((n1 - 1) * gsd1^2 + (n2 - 1) * gsd2^2) / df)
half <- qt(1 - (1 - level) / 2, df) * sp * sqrt(1 / n1 + 1 / n2)
check("groups: mean difference CI, Student, lower", out[, 7], gm2 - gm1 - half)
check("groups: mean difference CI, Student, upper", out[, 8], gm2 - gm1 + half)
v1 <- gsd1^2 / n1; v2 <- gsd2^2 / n2
welch_df <- (v1 + v2)^2 / (v1^2 / (n1 - 1) + v2^2 / (n2 - 1))
check("groups: Welch-Satterthwaite df (Welch 1947)", out[, 9], welch_df)
half <- qt(1 - (1 - level) / 2, welch_df) * sqrt(v1 + v2)
check("groups: mean difference CI, Welch, lower", out[, 10], gm2 - gm1 - half)
check("groups: mean difference CI, Welch, upper", out[, 11], gm2 - gm1 + half)
delta <- (gm2 - gm1) / gsd1
half <- z_of(level) * sqrt(1 / n1 + 1 / n2 + delta^2 / (2 * n1))
check("groups: Glass's delta CI (normal), lower", out[, 12], delta - half)
check("groups: Glass's delta CI (normal), upper", out[, 13], delta + half)
d <- (gm2 - gm1) / sp
check("groups: Cohen's d", out[, 14], d)
scale <- sqrt(1 / n1 + 1 / n2)
ncp <- ncp_bounds(d / scale, df, level)
dci <- ncp * scale
check("groups: Cohen's d CI (noncentral t), lower", where_r(out[, 15], dci[, 1]), dci[, 1])
check("groups: Cohen's d CI (noncentral t), upper", where_r(out[, 16], dci[, 2]), dci[, 2])
# r (BESD) and the CLES from our d interval, by effectsize.
rb <- through_absolute(out[, 15], out[, 16], function(x) effectsize::d_to_r(x))
check("groups: r (BESD) CI from d's vs effectsize::d_to_r, rule at 0", out[, 17:18], rb)
cl <- through_absolute(out[, 15], out[, 16], function(x) effectsize::d_to_p_superiority(x))
check("groups: CLES CI from d's vs effectsize::d_to_p_superiority, rule at 0", out[, 19:20], cl)
cat(sprintf("groups: d's interval spans 0 on %d rows\n", sum(out[, 15] <= 0 & out[, 16] >= 0)))
smd <- escalc(measure = "SMD", m1i = gm2, sd1i = gsd2, n1i = n2, m2i = gm1, sd2i = gsd1, n2i = n1)
check("groups: SMD yi vs escalc", out[, 21], as.numeric(smd$yi))
check("groups: SMD vi vs escalc", out[, 22], smd$vi)

# ---- point-biserial r ------------------------------------------------------
rp <- sample(c(runif(k - 40, -0.9, 0.9), runif(20, -1e-3, 1e-3), 0.99 * sample(c(-1, 1), 20, replace = TRUE)))
out <- run("rpb", rp, n1, n2, level)
stopifnot(converted(out))
N <- n1 + n2
tr <- rp * sqrt(N - 2) / sqrt(1 - rp^2)
es <- escalc(measure = "SMD", ti = tr, n1i = n1, n2i = n2)
check("r_pb: t = r sqrt(N - 2) / sqrt(1 - r^2)", out[, 1], tr)
check("r_pb: d = t sqrt(1/n1 + 1/n2)", out[, 2], tr * sqrt(1 / n1 + 1 / n2))
check("r_pb: yi vs escalc(SMD, ti)", out[, 3], as.numeric(es$yi))
check("r_pb: vi vs escalc(SMD, ti)", out[, 4], es$vi)
ncp <- ncp_bounds(tr, N - 2, level)
check("r_pb: d CI (noncentral t), lower", where_r(out[, 5], ncp[, 1]), ncp[, 1] * sqrt(1 / n1 + 1 / n2))
check("r_pb: d CI (noncentral t), upper", where_r(out[, 6], ncp[, 2]), ncp[, 2] * sqrt(1 / n1 + 1 / n2))
total <- c(4, 5, 7, sample(4:600, k - 3, replace = TRUE))
out <- run("rpbn", rp, total, level)
stopifnot(converted(out))
tr <- rp * sqrt(total - 2) / sqrt(1 - rp^2)
es <- escalc(measure = "SMD", ti = tr, n1i = total / 2, n2i = total / 2)
check("r_pb, total n only: d = 2 t / sqrt(N)", out[, 2], 2 * tr / sqrt(total))
check("r_pb, total n only: yi vs escalc(SMD, n1i = n2i = N / 2)", out[, 3], as.numeric(es$yi))
check("r_pb, total n only: vi vs escalc", out[, 4], es$vi)

# ---- two-by-two tables -----------------------------------------------------
tn1 <- c(1, 1, 2, 5, sample(1:200, k - 4, replace = TRUE))
tn2 <- c(1, 2, 1, 5, sample(1:200, k - 4, replace = TRUE))
pick <- function(size) {
    kind <- sample(1:5, length(size), replace = TRUE, prob = c(0.1, 0.1, 0.05, 0.05, 0.7))
    ifelse(kind == 1, 0, ifelse(kind == 2, size, ifelse(kind == 3, pmin(1, size), ifelse(kind == 4, pmax(size - 1, 0),
           vapply(size, function(s) sample(0:s, 1), numeric(1))))))
}
e1 <- pick(tn1)
e2 <- pick(tn2)
e1[1:4] <- c(0, 1, 2, 5) # no events in either, all events in both, ...
e2[1:4] <- c(0, 2, 1, 5)
cat(sprintf("tables: %d of %d with a zero cell\n", sum(e1 == 0 | e2 == 0 | e1 == tn1 | e2 == tn2), k))
out <- run("table", e1, tn1, e2, tn2, level)
stopifnot(converted(out))
measures <- c("OR", "RR", "RD", "OR2DL", "OR2DN")
z <- z_of(level)
for (m in seq_along(measures)) {
    es <- escalc(measure = measures[m], ai = e2, n1i = tn2, ci = e1, n2i = tn1)
    check(sprintf("tables: %s yi vs escalc (1/2 added to tables with a zero cell)", measures[m]), out[, 2 * m - 1],
          as.numeric(es$yi))
    check(sprintf("tables: %s vi vs escalc", measures[m]), out[, 2 * m], es$vi)
    wald <- cbind(es$yi - z * sqrt(es$vi), es$yi + z * sqrt(es$vi))
    columns <- switch(measures[m], OR = 11:12, OR2DL = 15:16, OR2DN = 17:18, RR = 19:20, RD = 21:22)
    if (measures[m] %in% c("OR", "RR")) {
        if (measures[m] == "OR") check("tables: log OR CI (Woolf)", out[, 11:12], wald)
        check(sprintf("tables: %s CI, exp of the log's", measures[m]),
              out[, if (measures[m] == "OR") 13:14 else columns], exp(wald))
    } else {
        check(sprintf("tables: %s CI (normal)", measures[m]), out[, columns], wald)
    }
}
check("tables: OR2DL yi vs effectsize::oddsratio_to_d of the table's OR", out[, 7],
      effectsize::oddsratio_to_d(out[, 1], log = TRUE))

# ---- a reported odds ratio with its CI -------------------------------------
lor <- rnorm(k, 0, 1.5)
se <- exp(runif(k, log(0.05), log(2)))
ci_level <- sample(levels, k, replace = TRUE)
lo <- exp(lor - z_of(ci_level) * se * runif(k, 0.95, 1.05))
hi <- exp(lor + z_of(ci_level) * se * runif(k, 0.95, 1.05))
out <- run("orci", exp(lor), lo, hi, ci_level, level)
stopifnot(converted(out))
vi <- ((log(hi) - log(lo)) / (2 * z_of(ci_level)))^2
check("reported OR: yi = log OR", out[, 1], lor)
check("reported OR: vi = ((log upper - log lower) / (2 z))^2", out[, 2], vi)
check("reported OR: OR2DL yi vs effectsize::oddsratio_to_d", out[, 7], effectsize::oddsratio_to_d(exp(lor)))
check("reported OR: OR2DL vi = 3 vi / pi^2", out[, 8], 3 * vi / pi^2)
check("reported OR: OR2DN yi = log OR / 1.65", out[, 9], lor / 1.65)
check("reported OR: OR2DN vi = vi / 1.65^2", out[, 10], vi / 1.65^2)
check_left_out("reported OR: no RR, no RD", out[, 3:6])

# ---- a table of mixed designs through rma(yi, vi) ---------------------------
# Every design in one table, SMD asked for: each row gives the d-scale
# estimate its design has (SMD for groups and r_pb, SMCR for pairs with r,
# SMCC without, OR2DL for tables), and a meta-analysis of our yi and vi is the
# one R makes of escalc's.
mix <- function(kind, rows, ...) do.call(paste, c(list("mixed", "SMD", kind), lapply(list(...), function(x) num(x[rows]))))
pick_rows <- 1:25
lines <- c(mix("paired", pick_rows, m1, sd1, m2, sd2, n, r, level),
           mix("diff", pick_rows, md, sdd_or, n, rd, level),
           mix("tpaired", pick_rows, tp, n, rd, level),
           mix("groups", pick_rows, gm1, gsd1, n1, gm2, gsd2, n2, level),
           mix("rpb", pick_rows, rp, n1, n2, level),
           mix("rpbn", pick_rows, rp, total, level),
           mix("table", pick_rows, e1, tn1, e2, tn2, level),
           mix("orci", pick_rows, exp(lor), lo, hi, ci_level, level))
input <- file.path(work, "mixed.in")
writeLines(lines, input)
fields <- strsplit(sub("\r$", "", system2(driver, stdin = input, stdout = TRUE)), "\t", fixed = TRUE)
got <- data.frame(measure = vapply(fields, `[`, "", 1),
                  yi = suppressWarnings(as.numeric(vapply(fields, function(f) f[2], ""))),
                  vi = suppressWarnings(as.numeric(vapply(fields, function(f) f[3], ""))))
p <- pick_rows
one <- function(measure, ...) { e <- escalc(measure = measure, ...); cbind(as.numeric(e$yi), e$vi) }
smcc_or_smcr <- ifelse(is.na(r[p]) | n[p] == 2, "SMCC", "SMCR")
paired_ref <- ifelse(cbind(smcc_or_smcr, smcc_or_smcr) == "SMCR",
                     one("SMCR", m1i = m2[p], m2i = m1[p], sd1i = sd1[p], ni = n[p], ri = r[p]),
                     one("SMCC", m1i = m2[p], m2i = m1[p], sd1i = sd2[p], sd2i = sd1[p], ni = n[p], ri = r[p]))
zp <- rep(0, length(p))
expected <- rbind(
    paired_ref,
    one("SMCC", m1i = md[p], m2i = zp, sd1i = sdd_or[p], sd2i = zp, ri = zp, ni = n[p]),
    one("SMCC", m1i = tp[p] / sqrt(n[p]), m2i = zp, sd1i = zp + 1, sd2i = zp, ri = zp, ni = n[p]),
    one("SMD", m1i = gm2[p], sd1i = gsd2[p], n1i = n2[p], m2i = gm1[p], sd2i = gsd1[p], n2i = n1[p]),
    one("SMD", ti = rp[p] * sqrt(N[p] - 2) / sqrt(1 - rp[p]^2), n1i = n1[p], n2i = n2[p]),
    one("SMD", ti = rp[p] * sqrt(total[p] - 2) / sqrt(1 - rp[p]^2), n1i = total[p] / 2, n2i = total[p] / 2),
    one("OR2DL", ai = e2[p], n1i = tn2[p], ci = e1[p], n2i = tn1[p]),
    cbind(effectsize::oddsratio_to_d(exp(lor[p])), 3 / pi^2 * vi[p]))
expected_measure <- c(ifelse(smcc_or_smcr == "SMCR" & n[p] > 2, "SMCR", "SMCC"), rep("SMCC", 2 * length(p)),
                      rep("SMD", 3 * length(p)), rep("OR2DL", 2 * length(p)))
# Two pairs have no SMCC or SMCR: no estimate, as escalc's NA.
expected_measure[c(rep(n[p] == 2, 3), rep(FALSE, 5 * length(p)))] <- "none"
ok <- identical(got$measure, expected_measure)
cat(sprintf("%-66s %s\n", "mixed table: the measure each row's yi holds", if (ok) "ok" else "FAILED"))
if (!ok) failures <- failures + 1
check("mixed table: yi vs escalc per design", got$yi, expected[, 1])
check("mixed table: vi vs escalc per design", got$vi, expected[, 2])
use <- !is.na(got$yi)
cat(sprintf("mixed table: %d rows into rma, designs: %s\n", sum(use), paste(unique(got$measure[use]), collapse = " ")))
for (method in c("FE", "DL", "REML")) {
    ours <- rma(yi = got$yi[use], vi = got$vi[use], method = method)
    theirs <- rma(yi = expected[use, 1], vi = expected[use, 2], method = method)
    check(sprintf("mixed table: rma(method = \"%s\") estimate", method), ours$b[1], theirs$b[1])
    check(sprintf("mixed table: rma(method = \"%s\") SE", method), ours$se, theirs$se)
    check(sprintf("mixed table: rma(method = \"%s\") tau^2", method), ours$tau2, theirs$tau2)
}

# ---- refusals, never a guess -----------------------------------------------
check_refused("r outside [-1, 1] is refused", run("paired", 1, 1, 2, 1, 10, c(1.5, -2), 0.95), "r Must Be Between -1 and 1.")
check_refused("r = 1 with equal SDs is refused", run("paired", 1, 2, 2, 2, 10, 1, 0.95),
              "r Leaves the Differences No Spread: with These SDs It Must Be Below 1.")
check_refused("one pair is refused", run("tpaired", 2, 1, NA, 0.95), "Number of Pairs Must Be at Least 2.")
check_refused("r_pb of 1 is refused", run("rpb", c(1, -1), 10, 10, 0.95), "Point-Biserial r Must Be Above -1 and Below 1.")
check_refused("more events than subjects are refused", run("table", 11, 10, 3, 10, 0.95),
              "Events in Control Group Must Be Between 0 and Its Size.")
check_refused("an OR interval upside down is refused", run("orci", 2, 3, 1, 0.95, 0.95),
              "Upper Limit of the Odds Ratio Must Be Finite and Above the Lower Limit.")

cat(sprintf("largest difference of all comparisons: %.3g\n", largest))
if (failures > 0) {
    cat(sprintf("%d comparison(s) FAILED\n", failures))
    quit(status = 1)
}
