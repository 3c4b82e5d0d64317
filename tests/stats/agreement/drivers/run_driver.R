# What the agreement tests with R share: writing numbers for a driver and
# running it on lines of one kind. Sourced by the tests, which set `driver`
# (the driver program) and `work` (a folder for its input) first.

# 17 significant digits: both sides read the same doubles.
num <- function(x) ifelse(is.na(x), "NA", sprintf("%.17g", x))

# Runs the driver on lines of one kind; a matrix of its numeric output (one
# row per line, NA where a statistic is left out), with the refusals'
# messages as an attribute.
run <- function(kind, ...) {
    lines <- do.call(paste, c(list(kind), lapply(list(...), num)))
    input <- file.path(work, paste0(kind, ".in"))
    writeLines(lines, input)
    out <- suppressWarnings(system2(driver, stdin = input, stdout = TRUE))
    if (!is.null(attr(out, "status"))) stop(sprintf("driver failed on %s (status %d)", input, attr(out, "status")))
    stopifnot(length(out) == length(lines))
    # A driver built for Windows ends its lines with "\r\n".
    fields <- strsplit(sub("\r$", "", out), "\t", fixed = TRUE)
    refused <- vapply(fields, function(f) f[1] == "refused", logical(1))
    width <- max(lengths(fields[!refused]), 1)
    values <- t(vapply(fields, function(f) {
        if (f[1] == "refused") rep(NA_real_, width) else suppressWarnings(as.numeric(f))
    }, numeric(width)))
    attr(values, "message") <- ifelse(refused, vapply(fields, function(f) f[length(f)], ""), NA)
    values
}
