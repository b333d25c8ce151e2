// The speed the fake tool's upload runs at, as the real tool takes it: the
// board's speed option in the FQBN ("esp8266:esp8266:nodemcuv2:baud=115200",
// "esp32:esp32:esp32:UploadSpeed=115200"), else the board's default. The
// defaults are those of the recorded uploads in tests/fixtures/tool-output/
// connect ("Changing baud rate to 460800" from the ESP8266 core's,
// "... 921600" from the ESP32 cores'). A script section "[upload @115200]"
// applies only to an upload at that speed, so that a test can fail the
// first upload and let the slower second one pass.
#pragma once

#include <string>
#include <vector>

// 0 for a call that is no upload or names no board the fake knows.
int uploadSpeed(const std::vector<std::string>& args);
