#!/usr/bin/env bash
# Installs, as root on Debian 12, everything Orvane needs to build and test (32-bit x86 build).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  g++-multilib cmake ninja-build make \
  libc6-dev:i386 libpng-dev:i386 zlib1g-dev:i386 libfreetype-dev:i386 \
  libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386 \
  lib32asan8 lib32ubsan1 nlohmann-json3-dev fonts-dejavu-core imagemagick \
  qemu-user python3 ca-certificates git \
  clang libclang-rt-14-dev binutils
# The fuzz build links clang's 32-bit libFuzzer and sanitizer runtimes (in the package above).
ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-i386.a >/dev/null
