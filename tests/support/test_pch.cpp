// SPDX-License-Identifier: MIT
// Owns the precompiled header that every test program's own code shares; runs nothing.
int main() { return 0; }
