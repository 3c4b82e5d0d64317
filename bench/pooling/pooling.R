# Called by run.sh: Rscript pooling.R TALVERN_CLI WORK_DIR
suppressPackageStartupMessages(library(metafor))
args <- commandArgs(trailingOnly = TRUE)
cli <- args[1]
work <- args[2]
set.seed(2027)
runs <- 3
# The median of a few runs' elapsed seconds.
timed <- function(f) median(vapply(seq_len(runs), function(i) system.time(f())[["elapsed"]], 0))

cat(sprintf("%-10s %-44s %10s\n", "k", "what", "seconds"))
for (k in c(1000, 100000)) {
    vi <- runif(k, 0.005, 0.15)
    yi <- rnorm(k, 0.3, sqrt(vi + 0.05))
    file <- file.path(work, sprintf("pool_%d.csv", k))
    write.csv(data.frame(yi = yi, vi = vi), file, row.names = FALSE)
    out <- file.path(work, "pooled.csv")
    ours <- timed(function() {
        status <- system2(cli, c("--pool", "REML", "-o", out, file))
        if (status != 0) stop("talvern-cli failed")
    })
    cat(sprintf("%-10d %-44s %10.3f\n", k, "talvern-cli --pool REML (all columns)", ours))
    # rma() builds k x k matrices: at k = 100,000 one of them is 80 GB.
    if (k <= 10000) {
        theirs <- timed(function() {
            res <- rma(yi, vi, method = "REML")
            confint(res)
            trimfill(res)
        })
        cat(sprintf("%-10d %-44s %10.3f\n", k, "rma(REML) + confint() + trimfill()", theirs))
    } else {
        cat(sprintf("%-10d %-44s %10s\n", k, "rma(REML) + confint() + trimfill()", "cannot"))
    }
}
