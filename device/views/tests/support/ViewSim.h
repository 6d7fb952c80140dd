// A device window of the tests connected to its own simulator on loopback.
#pragma once

#include "DevSim.h"
#include "NovaBasic.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace mv::test {

// Starts a simulator of that firmware revision serving `folder`; null (with a test failure)
// when it cannot listen.
inline std::unique_ptr<devsim::TDevSim> StartViewSim(const std::string& folder, uint32_t revision)
{
    devsim::TDevSimConfig cfg;
    cfg.Folder = folder;
    cfg.Revision = revision;
    auto sim = std::make_unique<devsim::TDevSim>(cfg);
    std::string err;
    if (!sim->Start(err)) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    return sim;
}

// Connects the window over TCP to the simulator and waits until `ready` holds; then shows it.
template <class Ready>
bool ConnectView(TFormBasic& f, const devsim::TDevSim& sim, const std::string& pcFolder, Ready ready,
                 QSize size = QSize(1200, 760))
{
    f.SetComUnit(false, false, ipverV4);
    f.FComUnit->DataDir = pcFolder;
    if (!f.SetTCPCommUnit("127.0.0.1", sim.Port(), false, true, true, true, false, 0)) return false;
    if (!QTest::qWaitFor(ready, 10000)) return false;
    f.resize(size);
    f.show();
    return true;
}

} // namespace mv::test
