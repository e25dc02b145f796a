#pragma once
// Whole-file reads and writes through the engine's file layer.
//
// Readers that take a document in one piece (ZML, pictures, samples) use
// these two calls; the file-system layer decides where the name resolves
// (memory cache, "disc:" prefix, current file system, search directories,
// mounted archives).

#include <cstddef>
#include <cstdint>
#include <vector>

class zString;

// Reads the whole file into bytes; false (and a log line) when it cannot.
// Sizes are bounded by the file layer; bytes is replaced, never appended to.
bool zReadWholeFile(const zString& name, std::vector<uint8_t>& bytes);

// Creates or replaces the file with exactly these bytes.
bool zWriteWholeFile(const zString& name, const void* data, size_t size);

// True when the name resolves to a readable file.
bool zFileExists(const zString& name);
