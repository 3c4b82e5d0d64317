# The R side of the benchmark: read the table, compute the standardized mean
# difference with metafor::escalc, write it. Prints the seconds of each step.
#   Rscript escalc.R INPUT OUTPUT base|data.table
suppressPackageStartupMessages(library(metafor))
args <- commandArgs(trailingOnly = TRUE)
input <- args[1]
output <- args[2]
reader <- args[3]

if (reader == "data.table") {
    suppressPackageStartupMessages(library(data.table))
    read <- function(path) fread(path, data.table = FALSE)
    write <- function(table, path) fwrite(table, path)
} else {
    read <- function(path) read.csv(path, stringsAsFactors = FALSE)
    write <- function(table, path) write.csv(table, path, row.names = FALSE)
}

seconds <- function(timing) unname(timing["elapsed"])
t_read <- system.time(rows <- read(input))
# Experimental minus control, as talvern-cli: the experimental group is
# escalc's group 1.
t_compute <- system.time(es <- escalc(measure = "SMD", m1i = rows$m2, sd1i = rows$sd2, n1i = rows$n2,
                                      m2i = rows$m1, sd2i = rows$sd1, n2i = rows$n1))
t_write <- system.time(write(data.frame(id = rows$id, yi = es$yi, vi = es$vi), output))
cat(sprintf("%.2f %.2f %.2f\n", seconds(t_read), seconds(t_compute), seconds(t_write)))
