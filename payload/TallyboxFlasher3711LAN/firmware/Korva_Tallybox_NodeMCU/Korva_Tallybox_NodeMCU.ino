#include "config_generated.h"

void setup() {}

void loop() {}
