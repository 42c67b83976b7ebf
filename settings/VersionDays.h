// How many days the old versions of replaced files are kept: a file of its own ("Versionen")
// beside Kelvaron.xml, holding the number alone, so that the two other files keep their form.
#pragma once
#include <string>

// The file's name in the configuration folder.
inline constexpr const char* kVersionDaysFile = "Versionen";
// What holds where no file says otherwise.
inline constexpr int kDefaultVersionDays = 30;

// The days set in the configuration folder `dir`; the default where the file is missing or
// holds no number from 0 on.
int ReadVersionDays(const std::string& dir);
// Keeps `days` in `dir`; false when the file could not be written.
bool WriteVersionDays(const std::string& dir, int days);
