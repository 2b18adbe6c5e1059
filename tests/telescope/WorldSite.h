#pragma once
// The simulated world's site as the program's observing site: the site settings as the
// telescope window stores them, and objNovasSite made from them.

#include <gtest/gtest.h>

#include "common/modNovas.h"
#include "common/modUtility.h"
#include "platform/sim/World.h"
#include "tests/support/FakeServices.h"

namespace telescopetest {

inline void UseWorldSite(kvtest::FakeServices& services) {
    const sim::Site& site = sim::World::Instance().Config().site;
    const auto dms = [](double deg) {
        return QString::fromStdString(objAscomUtil->DegreesToDMS(deg, " ", " ", ""));
    };
    services.settings["SiteLatitude"] = dms(site.latitudeDeg);
    services.settings["SiteLongitude"] = dms(site.longitudeDeg);
    services.settings["SiteHeight"] = QString::number(site.elevationM);
    ASSERT_TRUE(CreateNovasSite(objNovasSite));
}

}  // namespace telescopetest
