// A loopback update service with a signing key of the test's own, for check and download tests.
#pragma once

#include "LoopbackHttpsServer.h"
#include "TestReleaseSigner.h"
#include "UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace tinar::test
{

/** A loopback update service with a signing key of the test's own. */
class LoopbackServiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto* certs = getTestCertificates();
        if (certs == nullptr)
            GTEST_SKIP() << "no private mount namespace for the test CA: " << getTlsSkipReason();

        server = std::make_unique<LoopbackHttpsServer> (certs->trustedCert, certs->trustedKey);
        ASSERT_TRUE (server->isRunning());
        service.host = server->getHost();
        service.publicKeyHex = signer.getPublicKeyHex();
        UpdateManager::getSettingsFile().deleteFile();
    }

    TestEntry goodEntry() const
    {
        TestEntry e;
        e.url = service.getBaseAddress() + "files/kivra-tinar-2.8.0.zip";
        e.sha256 = sha256Hex ("release bytes");
        return e;
    }

    /** A server on loopback whose certificate nothing trusts, answering every path with `reply`:
        what a proxy that answers TLS itself, or any other impostor, offers. */
    static std::unique_ptr<LoopbackHttpsServer> startImpostor (const ScriptedReply& reply)
    {
        const auto* certs = getTestCertificates();
        auto impostor = std::make_unique<LoopbackHttpsServer> (certs->untrustedCert, certs->untrustedKey);
        impostor->setReply (reply);
        return impostor;
    }

    void serveManifest (const std::string& body, int status = 200)
    {
        ScriptedReply r;
        r.status = status;
        r.body = body;
        server->setReply (r);
    }

    /** One check on a manager that starts in `initial`; returns the state it ends in. */
    UpdateSnapshot check (bool manual, const UpdateSnapshot& initial = {})
    {
        if (! manual)
            UpdateManager::getSettingsFile().deleteFile();
        UpdateManager m (service);
        UpdateManagerTestAccess::setSnapshot (m, initial);
        m.checkForUpdates (manual);
        UpdateManagerTestAccess::waitForWorker (m);
        return m.getSnapshot();
    }

    TestReleaseSigner signer;
    std::unique_ptr<LoopbackHttpsServer> server;
    UpdateService service;
};

} // namespace tinar::test
