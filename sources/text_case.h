// Letter case for the source-discovery module: bytes lower-cased by the
// character-type rules of the user's locale (A-Z always become a-z).
#pragma once
#include <string>

std::string SourcesLowerCase(const std::string& text);
