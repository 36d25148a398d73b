#pragma once

// What every test program does around its cases, so that none can hang or leave anything
// behind:
// - each case has a time limit (Qt Test's own watchdog, 120 s unless QTEST_FUNCTION_TIMEOUT
//   says otherwise); a case past it fails under its own name;
// - the program's temporary files live in a folder of its own (TMPDIR, inherited by the
//   servers and programs it starts);
// - when the program ends abnormally (the watchdog, a signal, an abort), the processes it
//   started are killed, the file systems it mounted under its temporary folder are unmounted
//   and the folder is removed, before it exits with status 1;
// - when it ends normally, a process it started and left running is named, killed, and fails
//   the run.
namespace testguard {

void install(const char* program);
// The program's exit status, given qExec's.
int finish(int status);

// The program's own temporary folder (empty before install()).
const char* temporaryFolder();

} // namespace testguard
