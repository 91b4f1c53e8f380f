#pragma once
// This process's memory as the system reports it, for the start-up probe and
// the benchmarks. Where the system has no /proc, the answers say so.

#include <QByteArray>

// A field of /proc/self/status such as "VmHWM:" (the peak resident size),
// as its text ("95012 kB"), or "?" when it cannot be read.
QByteArray ProcessStatusField(const char* key);
// The resident size now, in kB, or -1.
long ResidentMemoryKb();
// Hands memory that was freed back to the system where the allocator keeps
// it for the process (glibc keeps freed heap pages); call it after a large
// amount was freed. Elsewhere it does nothing.
void ReturnFreedMemory();
