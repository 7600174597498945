// Settings of the virtual PC's DOS file operations that tests use to play a
// full disk, lost writes or DOS's own rename rule.
#pragma once
#include <stdint.h>

#include <string>

namespace vpc {

// Bytes that can still be written before writes come up short, as on a full
// disk; -1 (the start value) means no limit.
void set_disk_space(int64_t bytes);
// Reads give this many bytes, then fail as on a disk error; -1 (the start
// value) means no failure.
void set_read_failure_after(int64_t bytes);
// true: a rename onto an existing file fails, as it does on DOS. false (the
// start value): it replaces that file in one step, as a Linux rename does.
void set_dos_rename(bool refuses_existing_target);
// true: writes report every byte as written but store none, as DOS drives
// that buffer writes do on a full disk. false is the start value.
void set_lost_writes(bool lost);
// The platform calls a test can make fail: the nth call of that kind from
// now on fails (a write as on a disk error, a commit or a rename as refused),
// once. 0 disarms it. Whether the failure is still to come tells a test that
// the operation made fewer calls than that.
enum class FailingCall { WRITE, COMMIT, RENAME };
void fail_nth_call(FailingCall call, int nth);
bool call_failure_pending(FailingCall call);
// Files the program has open now.
int open_file_count();
// Temporary files made and not yet renamed or deleted (remove_unfinished_files).
int unfinished_file_count();
// The DOS short name find_first shows for a host name: the name itself,
// upper-cased, when it is a valid 8.3 name, else an alias such as
// "MY-LON~1.QDC" among the names of that host directory.
std::string dos_name_of(const std::string& host_directory, const std::string& host_name);

}  // namespace vpc
