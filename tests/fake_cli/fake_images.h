// The fake tool's firmware images, named and placed as the real tool's:
// "compile --build-path DIR" builds in DIR, and "compile --output-dir DIR"
// copies the build's files <sketch>.ino.bin,
// .ino.elf and .ino.map (for an ESP32 board also .ino.bootloader.bin,
// .ino.partitions.bin and .ino.merged.bin) into DIR at the end of a
// successful compile, creating DIR; a compile that fails writes none.
// "upload --input-dir DIR" writes the image found there, and fails when a
// file the board needs is missing. The image is made of the board name and
// the sketch folder's files, so an image shows what it was built from.
//
// FAKE_CLI_FLASHED names a file that stands for the board's flash: an upload
// from an input folder writes the .bin image into it.
#pragma once

#include <string>
#include <vector>

// Writes the compile's images into its --build-path and its --output-dir
// (nothing without either).
// whole false: the first file whole and the second cut in half, as a copy
// interrupted by a kill leaves them.
void writeCompileImages(const std::vector<std::string>& args, bool whole);

// The exit code of a call whose script ended with code: a compile that
// succeeded writes its images unless the script already did; an upload from
// an input folder checks and writes the image. Other calls keep code.
int finishCall(const std::vector<std::string>& args, int code, bool imagesWritten);
