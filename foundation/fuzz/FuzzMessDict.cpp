// A dictionary file as a device hands it over: any bytes load into the dictionaries or give a
// database error, never more.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "MvMessClass.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string fn = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/mvfuzzdict_" + std::to_string(::getpid()) + ".db";
    }();
    if (FILE* f = std::fopen(fn.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    try {
        auto d = mv::TMessClass::Create<mv::TMessClassNova>(fn, mv::mviU2, mv::laDE);
        mv::TMessRec r;
        d->GetMessRec(16842754u, r);
        auto e = mv::TMessClass::Create<mv::TMessClassNovaEvents>(fn, mv::mviU2, mv::laDE);
        e->GetDesign("dip");
        auto b = mv::TMessClass::Create<mv::TMessClass>(fn, mv::mviU2, mv::laDE);
        b->GetGroupTxt("ule");
    } catch (const mv::EMessDBError&) {
    }
    std::remove(fn.c_str());
    return 0;
}
