#pragma once
// Keychain services of the tests' own: each test stores its items under a service no other test uses,
// so none finds another's items, and removes them by that name.
#include "core/KeychainStore.h"

#include <QString>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>

// A fresh service named after the running test.
inline QString ownKeychainService() {
    const QString name = QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
    return QStringLiteral("glimra-test-%1-%2").arg(name, QUuid::createUuid().toString(QUuid::Id128));
}

// The program's store (its item prefix) on that service.
inline std::unique_ptr<KeychainStore> keychainStoreOn(const QString& service) {
    auto store = std::make_unique<KeychainStore>(QStringLiteral("Glimra-"));
    store->setService(service);
    return store;
}
