// The texts of the status line under the trees: what the last file command did.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct ContentSummary;

// "16 Dateien kopiert, 2,1 GB, 0:42 Min"; "3 von 16 Dateien kopiert, …" when not all were.
std::string CopyStatusText(std::size_t done, std::size_t total, std::uint64_t bytes, double seconds);
// "16 Dateien wiederhergestellt, 2,1 GB, 0:42 Min"; "3 von 16 Dateien …" when not all were.
std::string RestoreStatusText(std::size_t done, std::size_t total, std::uint64_t bytes, double seconds);
// "3 Dateien in den Papierkorb verschoben"; "2 von 3 Dateien …" when not all were.
std::string TrashStatusText(std::size_t done, std::size_t total);
// "Ordner in den Papierkorb verschoben".
std::string FolderTrashedText();
// After "Inhalt prüfen", the counts its box gives: "12.345 Dateipaare geprüft, 2 verschieden,
// 1 nicht lesbar."; "„Inhalt prüfen“ abgebrochen: …" before them when it was stopped.
std::string ContentCheckStatusText(const ContentSummary& summary);
// "Beide Seiten sind gleich."
std::string SidesEqualText();
// A duration as "0:42 Min", or "1:02:03 Std" from an hour on.
std::string DurationText(double seconds);
