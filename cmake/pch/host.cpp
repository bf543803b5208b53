// Compiles a shared precompiled header; no code of its own.
