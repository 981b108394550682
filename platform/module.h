#pragma once
// Parts of the program that bring large libraries with them (the picture correction with
// OpenCV, printing with Qt's print support and CUPS) are built as modules that the program
// loads on their first use, so that it starts without loading those libraries at all.
//
// A module is a file such as "varudo-correction.so" in the folder of the running program (the
// program and its modules travel together); programs that run from the build tree's other
// folders (the tests, the benchmarks) find it in the folder the program is built in.
#include <QString>

// Marks the one entry point a module exports; everything else in a module stays hidden.
#define VARUDO_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

namespace varudo {

// The entry point `symbol` of the module file `name`, loading the module on the first call; a
// module once loaded stays loaded. nullptr when the module is missing or does not load, with
// the reason (the paths tried and what the loader said) in `error`.
void* module_entry(const char* name, const char* symbol, QString* error = nullptr);

// The folders a module is looked for in, in order: the running program's, then the build's.
QStringList module_folders();

}  // namespace varudo
