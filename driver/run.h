// The run sequence.
#pragma once
#include <cstdint>
#include <string>

int32_t RunProgram();
std::string FormatElapsedTime(double seconds);
void PrintBanner();
