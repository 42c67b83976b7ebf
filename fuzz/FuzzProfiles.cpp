// The profile file reader: any bytes as qel_Profile.xml. A failed load leaves the list
// empty; a list that was read is saved and must load back unchanged.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "profiles/ProfilClass.h"

namespace {

bool SameProfiles(const TProfArr& a, const TProfArr& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].psName != b[i].psName || a[i].psLinks != b[i].psLinks || a[i].psRechts != b[i].psRechts ||
            a[i].psFilter != b[i].psFilter)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = fuzz::Folder() + "/qel_Profile.xml";
    unlink((file + ".bak").c_str());
    fuzz::WriteWhole(file, std::string_view(reinterpret_cast<const char*>(data), size));

    TProfilClass store;
    store.SetProfilDatei(file);
    try {
        FUZZ_CHECK(store.LoadProfiles());
    } catch (const std::runtime_error&) {
        FUZZ_CHECK(ProfileArray.empty());
        return 0;
    }
    FUZZ_CHECK(!store.profNeu());
    const TProfArr read = ProfileArray;
    try {
        if (!store.SaveProfiles())
            return 0; // nothing to write for an empty list
    } catch (const std::runtime_error&) {
        return 0; // a value XML cannot hold; the old file stays
    }
    try {
        FUZZ_CHECK(store.LoadProfiles());
    } catch (const std::runtime_error&) {
        FUZZ_CHECK(false); // what the program wrote must read again
    }
    FUZZ_CHECK(SameProfiles(read, ProfileArray));
    return 0;
}
