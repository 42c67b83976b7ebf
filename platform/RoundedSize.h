// A byte count as a reader takes it in at a glance: rounded, with its unit.
#pragma once
#include <cstdint>
#include <string>

// "2,1 GB", "16,4 MB", "250 kB", "999 Bytes": decimal units (1 kB = 1000 bytes), rounded to the
// nearest, one decimal below 100 of a unit, with the locale's decimal sign.
std::string RoundedSizeText(std::uint64_t bytes);
