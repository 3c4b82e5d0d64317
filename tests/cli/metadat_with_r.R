# A published data set (metadat's dat.normand1999) saved by R three ways,
# each read by talvern-cli with the command line its --help gives for it:
# yi and vi must be escalc(measure = "SMD")'s to 1e-12, without --correction.
# Called by agreement_with_r.sh: Rscript metadat_with_r.R TALVERN_CLI WORK_DIR
suppressPackageStartupMessages(library(metafor))

args <- commandArgs(trailingOnly = TRUE)
program <- args[1]
work <- args[2]
if (!requireNamespace("metadat", quietly = TRUE)) {
    cat("FAILED: R's metadat package is not installed (run tools/install-deps.sh --tests: r-cran-metadat)\n")
    quit(status = 1)
}
dat <- metadat::dat.normand1999
es <- escalc(measure = "SMD", m1i = m1i, sd1i = sd1i, n1i = n1i, m2i = m2i, sd2i = sd2i, n2i = n2i, data = dat)

# The help pairs each export ("R> ...") with its command ("$ talvern-cli ...").
help <- system2(program, "--help", stdout = TRUE)
exports <- grep("^ *R> write", help)
failures <- 0
seen <- character()
for (i in exports) {
    export <- sub("^ *R> ", "", help[i])
    command <- sub("^ *\\$ talvern-cli ", "", help[i + 1])
    if (!grepl("^ *\\$ talvern-cli ", help[i + 1])) stop(sprintf("no command after \"%s\" in --help", export))
    seen <- c(seen, sub("\\(.*", "", export))
    file <- file.path(work, "dat.csv")
    output <- file.path(work, "dat_effects.csv")
    eval(parse(text = gsub("\"dat.csv\"", deparse(file), export, fixed = TRUE)))
    # "> out.csv" is the shell's: the output goes to -o here.
    options <- strsplit(trimws(sub(">.*$", "", command)), " +")[[1]]
    options[options == "dat.csv"] <- file
    status <- system2(program, c(options, "-o", output))
    if (status != 0) stop(sprintf("talvern-cli %s exited with %d", command, status))
    ours <- read.csv(output, stringsAsFactors = FALSE)
    stopifnot(nrow(ours) == nrow(dat), all(ours$kind == "Complete"), all(ours$id == rownames(dat)),
              all(ours$correction == "exact"))
    for (column in c("yi", "vi")) {
        difference <- max(abs(ours[[column]] - as.numeric(es[[column]])))
        ok <- is.finite(difference) && difference <= 1e-12
        cat(sprintf("%-50s %s max difference %.3g %s\n", export, column, difference, if (ok) "ok" else "FAILED"))
        if (!ok) failures <- failures + 1
    }
}
for (needed in c("write.csv", "write.csv2", "write.table")) {
    if (!(needed %in% seen)) {
        cat(sprintf("--help gives no command line for R's %s FAILED\n", needed))
        failures <- failures + 1
    }
}
if (failures > 0) quit(status = 1)
