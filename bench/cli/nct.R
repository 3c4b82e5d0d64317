# The R side of the noncentral t benchmark: read the table, compute Cohen's d
# and its interval as the noncentralities at which the observed t is the upper
# and lower 2.5% point of R's pt(), found with uniroot, and write them. Prints
# the rows with an interval and the CPU seconds of the whole.
#   Rscript nct.R INPUT OUTPUT
args <- commandArgs(trailingOnly = TRUE)
start <- proc.time()
rows <- read.csv(args[1], stringsAsFactors = FALSE)
ok <- with(rows, !is.na(m1) & !is.na(sd1) & !is.na(n1) & !is.na(m2) & !is.na(sd2) & !is.na(n2) &
                 sd1 > 0 & sd2 > 0 & n1 >= 2 & n2 >= 2)
rows <- rows[ok, ]
df <- rows$n1 + rows$n2 - 2
pooled <- sqrt(((rows$n1 - 1) * rows$sd1^2 + (rows$n2 - 1) * rows$sd2^2) / df)
d <- (rows$m2 - rows$m1) / pooled
scale <- sqrt(rows$n1 * rows$n2 / (rows$n1 + rows$n2))
t <- d * scale
invert <- function(t, df, p) {
    uniroot(function(ncp) pt(t, df, ncp) - p, c(t - 10, t + 10), extendInt = "downX", tol = 1e-10)$root
}
lower <- suppressWarnings(mapply(invert, t, df, 0.975)) / scale
upper <- suppressWarnings(mapply(invert, t, df, 0.025)) / scale
write.csv(data.frame(id = rows$id, cohen_d = d, lower = lower, upper = upper), args[2], row.names = FALSE)
used <- proc.time() - start
cat(sprintf("%d %.3f\n", nrow(rows), sum(used[c("user.self", "sys.self")])))
