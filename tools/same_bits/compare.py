#!/usr/bin/python3
"""Which of the functions behind the numbers give other bits in WebAssembly.

Compiles functions.cpp with the library's sources natively (g++) and with
em++ (Debian's emscripten, run under node), runs both over the same inputs
and prints, function by function, how many results differ in any bit. With
--accuracy it also prints each build's error in ulps, against mpmath at 120
bits, of the exact bias correction, Boost's tgamma_delta_ratio (double and
long double evaluation) and the normal quantiles of the range and IQR
conversions (python3-mpmath).

Both builds are made as stats/CMakeLists.txt makes the library: musl's
exp, log, expm1, log1p, erfc, pow and lgamma from stats/portable_math, no
contraction into fused multiply-adds, Boost's portable Lanczos sum.

  --no-fma      run the native build with glibc's FMA variants of exp, log,
                pow (chosen at run time on CPUs with FMA) switched off

  tools/same_bits/compare.py [--count 2000] [--accuracy] [--no-fma] ...
"""
import argparse
import collections
import math
import os
import pathlib
import subprocess
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
# The include guard of Boost's SSE2 Lanczos sum.
GUARD = "-DBOOST_MATH_SPECIAL_FUNCTIONS_LANCZOS_SSE2"
STATS = ["bias_correction", "noncentral_t", "normal_probability", "design_intervals", "student_t"]


MUSL = ROOT / "stats/portable_math/musl"
# As stats/CMakeLists.txt builds the library: no contraction, the portable
# Lanczos sum, musl's functions under their own names.
FLAGS = ["-ffp-contract=off", GUARD]
C_FLAGS = ["-std=c99", "-O2", "-ffp-contract=off", "-include", str(MUSL / "names.h"), f"-I{MUSL}"]


def build(work, native_flags, wasm_flags):
    sources = [str(ROOT / "tools/same_bits/functions.cpp")] + [str(ROOT / f"stats/{s}.cpp") for s in STATS]
    common = ["-std=c++20", f"-I{ROOT}", *FLAGS]
    env = dict(os.environ, NODE_PATH="/usr/share/nodejs")
    objects = {"native": [], "wasm": []}
    for c in sorted(MUSL.glob("*.c")):
        for kind, compiler in (("native", "gcc"), ("wasm", "emcc")):
            out = work / f"{kind}-{c.stem}.o"
            subprocess.run([compiler, *C_FLAGS, "-c", str(c), "-o", str(out)], check=True, env=env)
            objects[kind].append(str(out))
    subprocess.run(["g++", "-O2", *common, *native_flags, *sources, *objects["native"], "-o", str(work / "native")],
                   check=True)
    boost = work / "boost-headers"
    boost.mkdir(exist_ok=True)
    if not (boost / "boost").exists():
        (boost / "boost").symlink_to("/usr/include/boost")
    subprocess.run(["em++", "-O3", *common, f"-I{boost}", *wasm_flags, *sources, *objects["wasm"],
                    "-sALLOW_MEMORY_GROWTH=1", "-o", str(work / "wasm.js")], check=True, env=env)


def lines(command, env=None):
    return subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout.splitlines()


def reference(name, x):
    """The exact value, or None where this script has none."""
    import mpmath  # pylint: disable=import-outside-toplevel
    mpmath.mp.prec = 120
    x = mpmath.mpf(x)
    if name == "exactbias":
        return mpmath.exp(mpmath.loggamma(x / 2) - mpmath.loggamma((x - 1) / 2)) / mpmath.sqrt(x / 2)
    if name.startswith("tdr_"):
        return mpmath.exp(mpmath.loggamma(x) - mpmath.loggamma(x + mpmath.mpf(0.5)))
    if name.startswith("range_"):
        q = 0.625 / (float(x) + 0.25)  # the double the library computes
        return -mpmath.sqrt(2) * mpmath.erfinv(2 * mpmath.mpf(q) - 1)
    if name.startswith("iqr_"):
        p = (0.75 * float(x) - 0.125) / (float(x) + 0.25)
        return mpmath.sqrt(2) * mpmath.erfinv(2 * mpmath.mpf(p) - 1)
    return None


def accuracy(label, rows):
    import mpmath  # pylint: disable=import-outside-toplevel
    errors = collections.defaultdict(list)
    for row in rows:
        fields = row.split()
        exact = reference(fields[0], float.fromhex(fields[1]))
        if exact is not None:
            got = float.fromhex(fields[2])
            error = float(abs(mpmath.mpf(got) - exact) / math.ulp(float(exact)))
            errors[fields[0]].append(error)
            if fields[0] == "exactbias" and float.fromhex(fields[1]) <= 100:  # the usual studies' df
                errors["exactbias<=100"].append(error)
    for name, e in sorted(errors.items()):
        print(f"{label:7s} {name:12s} max {max(e):7.3f} mean {sum(e) / len(e):.4f} ulp over {len(e)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--accuracy", action="store_true")
    parser.add_argument("--no-fma", action="store_true")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="same-bits-") as tmp:
        work = pathlib.Path(tmp)
        build(work, [], [])
        env = dict(os.environ)
        if args.no_fma:
            env["GLIBC_TUNABLES"] = "glibc.cpu.hwcaps=-AVX2,-FMA,-AVX512F"
        native = lines([str(work / "native"), str(args.count)], env)
        wasm = lines(["node", "--no-experimental-fetch", str(work / "wasm.js"), str(args.count)])
    assert len(native) == len(wasm)
    total = collections.Counter()
    differ = collections.Counter()
    for a, b in zip(native, wasm):
        name = a.split()[0]
        total[name] += 1
        differ[name] += a != b
    for name in total:
        print(f"{name:20s} {differ[name]:6d} of {total[name]:6d} differ")
    if args.accuracy:
        accuracy("native", native)
        accuracy("wasm", wasm)


if __name__ == "__main__":
    main()
