// The fake tool's firmware images, named and placed as the real tool's:
// a compile builds <sketch>.ino.bin, .ino.elf and .ino.map (for an ESP32
// board also .ino.bootloader.bin, .ino.partitions.bin and .ino.merged.bin)
// in its build folder: "--build-path DIR" when given, else its own for the
// sketch folder (arduino/sketches/<digest of the sketch folder's path> in
// the temporary folder, where the tool's 0.x releases keep it; 1.x keeps it
// in the user's cache folder). With "--output-dir DIR" it copies them into
// DIR at the end, creating DIR; a compile that fails writes none. "upload
// --input-dir DIR" writes the image found there; without it, the one in the
// build folder of its sketch folder (what the last compile of that folder
// built). Either fails as the real tool does when a file the board needs is
// not there. A sketch folder that does not exist (the runner's own tests
// pass made-up paths) builds and uploads nothing. The image is made of the
// board name and the sketch folder's files, so an image shows what it was
// built from.
//
// FAKE_CLI_FLASHED names a file that stands for the board's flash: an upload
// from an input folder writes the .bin image into it.
#pragma once

#include <string>
#include <vector>

// How much of the compile's images reach its --output-dir.
enum class Export {
    Whole,
    Partial,  // the first file whole and the second cut in half, as a copy killed halfway leaves them
    None,     // nothing: built, but not copied out
};

// Writes the compile's images into its build folder and its --output-dir.
void writeCompileImages(const std::vector<std::string>& args, Export exported);

// The exit code of a call whose script ended with code: a compile that
// succeeded writes its images unless the script already did; an upload from
// an input folder checks and writes the image. Other calls keep code.
int finishCall(const std::vector<std::string>& args, int code, bool imagesWritten);
