// The settings file reader: any bytes as Kelvaron.xml. Reading never fails the run; a file
// that was read is written back, and what was written must read back to the same values
// without a report.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "platform/XmlWriter.h"
#include "settings/MainFormStorage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = fuzz::Folder() + "/Kelvaron.xml";
    unlink((file + ".bak").c_str());
    fuzz::WriteWhole(file, std::string_view(reinterpret_cast<const char*>(data), size));

    TMainFormStorage storage;
    storage.SetFileName(file);
    MainFormBounds bounds;
    const std::string report = storage.Restore(bounds);
    FUZZ_CHECK(report.empty() || report.find(file) != std::string::npos);
    storage.SetStoredValue(kAktuellesProfil, storage.StoredValue(kAktuellesProfil) + "1");
    try {
        storage.Save(bounds);
    } catch (const std::runtime_error&) {
        return 0; // a value XML cannot hold; the old file stays
    }

    TMainFormStorage again;
    again.SetFileName(file);
    MainFormBounds reread;
    FUZZ_CHECK(again.Restore(reread).empty());
    FUZZ_CHECK(reread.Left == bounds.Left && reread.Top == bounds.Top && reread.Width == bounds.Width &&
               reread.Height == bounds.Height);
    FUZZ_CHECK(again.StoredValue(kAktuellesProfil) == storage.StoredValue(kAktuellesProfil));
    return 0;
}
