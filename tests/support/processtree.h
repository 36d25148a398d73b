#pragma once

#include <QList>

#include <sys/types.h>

// The processes a test started, found through /proc: servers leave their process group for
// sessions of their own (sshd), so a group alone does not reach them all.
QList<pid_t> descendants(pid_t root);

// Kills every process started from root (root itself too when withRoot), children first
// found, at once with SIGKILL, as a crash would.
void killDescendants(pid_t root, bool withRoot);
