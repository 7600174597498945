// DOS text files over the binary file operations of the platform: lines end
// in CR LF on disk, a CR before the line feed is dropped on reading, and a
// Ctrl-Z ends the file. Reading and writing go through a buffer so that a
// file is read or written in blocks, not byte by byte.
//
// A file this program rewrites (configure file, help file, index) is written
// under a temporary name of its own beside the old one and put in its place
// only when it reached the disk whole (begin_rewrite / finish_rewrite).
#pragma once
#include "model/model.h"
#include "platform/platform.h"

// The longest line read_line hands back: a Code line of 16 braced keys with
// the longest prefix and key name and a character number, {CTRL-ALT-RETURN#255}.
// Longer lines are cut there; the rest of such a line is skipped, never run
// into the next line.
constexpr uint16_t FILE_LINE_CAPACITY = 22 + 16 * 21;
typedef Text<FILE_LINE_CAPACITY> FileLine;

// A file is read FILE_BLOCK_BYTES at a time, and written when its buffer is full.
constexpr FileCount TEXT_BUFFER_SIZE = FILE_WRITE_BYTES;
constexpr char CTRL_Z = 0x1A;

struct TextFile {
    FileHandle handle = NO_FILE;
    uint32_t buffer_start;   // file offset of buffer[0] (reading)
    FileCount position;      // next byte in the buffer
    FileCount filled;        // bytes in the buffer
    uint8_t ended;           // reading: nothing more to read (end, Ctrl-Z or an error)
    uint8_t failed;          // a read failed, or a write failed or came up short
    uint8_t line_cut;        // the last line read was longer than FILE_LINE_CAPACITY
    uint8_t line_bar;        // the last line read holds a "|" (help files mark sections with them)
    uint8_t writing;         // opened to create or to append
    uint16_t line_length;    // bytes of the last line read (a NUL byte may end its text sooner)
#ifndef QDK_REAL_MODE
    // Writing: sees every block just before it goes to the disk (none: null).
    void (*on_write)(const uint8_t* bytes, FileCount count);
    // The temporary file of a rewrite, for each file its own: a help edit
    // rewrites the help file and its index at once. In real mode, where the
    // resident copy keeps every byte of data and the index is rewritten
    // after the help file, one name serves every file.
    PathText temporary;
    // Writing: the buffer goes to the disk when it holds this many bytes.
    // FILE_BLOCK_BYTES unless the writer asks for more (a help edit writes
    // its large copy in blocks of TEXT_BUFFER_SIZE), so that the buffer's
    // memory is touched only by the writes that gain from it.
    FileCount write_block;
#endif
    uint8_t* buffer;         // TEXT_BUFFER_SIZE bytes
};

// The number of bytes file gathers before they go to the disk.
inline FileCount write_block_of(const TextFile& file) {
#ifndef QDK_REAL_MODE
    return file.write_block;
#else
    (void)file;
    return TEXT_BUFFER_SIZE;
#endif
}

// One file for reading and one for writing, for the operations that work on
// at most one of each at a time (load, save, re-index, help file creation).
extern TextFile text_input;
extern TextFile text_output;
// A file that reads and writes through buffer (TEXT_BUFFER_SIZE bytes).
constexpr TextFile over(uint8_t* buffer) {
    TextFile file{};
    file.buffer = buffer;
#ifndef QDK_REAL_MODE
    file.write_block = FILE_BLOCK_BYTES;
#endif
    return file;
}

// Opens path; false when it cannot be opened (nothing stays open then).
bool text_open(TextFile& file, const char* path, FileMode mode);
// Reading: true when no line is left (end of the file, a Ctrl-Z, an error).
bool text_at_end(TextFile& file);
// Reading: the byte offset on disk of the next byte read_line will take.
uint32_t text_tell(const TextFile& file);
// Reading: moves to a byte offset from the start.
bool text_seek(TextFile& file, uint32_t offset);
// Closes the file; writing, it writes what is left in the buffer first.
// False when a read failed or anything written did not reach the disk whole.
bool text_close(TextFile& file);

// The next line without its line end; the empty text at the end of the file.
FileLine read_line(TextFile& file);
// Reading: passes over the lines that hold no byte mark (an ASCII
// character), so that read_line gives the next line that holds one, or one
// that runs on past the buffer, or nothing. Much faster than reading every line.
void skip_lines_without(TextFile& file, uint8_t mark);
#ifndef QDK_REAL_MODE
// Sixteen bytes at a time, in the vector registers of the machine (a type of
// the compiler itself), and the two halves of a comparison of them: the
// scans a copy of a large help file runs through on Linux.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint64_t Halves16 __attribute__((vector_size(16)));
inline bool any_byte(Halves16 matched) { return (matched[0] | matched[1]) != 0; }
#endif
// Writes text followed by CR LF.
void write_line(TextFile& file, const char* text);
// Copies the bytes of from, from where it stands up to the byte offset end or
// to the end of its text (the end of the file or a Ctrl-Z), into to, exactly
// as they are. Returns the last byte copied, or -1 when none was.
constexpr uint32_t TEXT_END = 0xFFFFFFFFu;
int copy_text_bytes(TextFile& from, TextFile& to, uint32_t end);

// The current drive and directory: "C:\" at the root, "D:\MENUS\" in MENUS;
// the empty text when it does not fit a directory field.
Text<NAME_CAPACITY> current_directory_text();

// Where the name part of a DOS path begins: behind its last backslash or
// colon (0 when it has neither).
uint16_t name_part_start(const char* path);
// Whether a file or directory of that name exists.
bool path_exists(const char* path);

// Puts directory in front of name when name has no ":\"; false (and the
// empty text) when the whole path does not fit.
bool full_path(const char* directory, const char* name, PathText& path);

// Opens a new temporary file for writing beside path, under a name where
// nothing exists, with the owner and mode of path from the start. False, with nothing made or changed, when path is
// read-only or a directory, or when no new file can be made beside it (a
// directory that cannot be written, a full disk): a file is never rewritten
// in place.
bool begin_rewrite(TextFile& file, const char* path);
// Closes the temporary file and, when it reached the disk whole (committed,
// and as long on disk as what was written), puts it in place of path. On
// any failure the temporary file is removed, the old file stays as it was,
// and the result is false.
bool finish_rewrite(TextFile& file, const char* path);
// Closes and removes the temporary file; the old file stays as it was.
void abandon_rewrite(TextFile& file, const char* path);
