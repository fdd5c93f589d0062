#pragma once
// The platform's name for the engine's notification bus: one center for the whole process, so application
// and engine notices travel together. A sender is any object compared by identity (an application QObject
// or an engine object) and never kept alive by the center.
//
//   NotificationCenter::defaultCenter()->addObserver(name, sender-or-nullptr, context, [](const Notification& n) {…});
//   NotificationCenter::defaultCenter()->post(name, this, {{"key", value}});
//   m_observation = NotificationObservation(name, sender, this, callback);  // a member that ends itself
//
// User-info values that hold objects use QVariant::fromValue(QPointer<QObject>).

#include "ECNotificationCenter.h"

using NotificationCenter = ECNotificationCenter;
using Notification = ECNotification;
using ObserverToken = ECNotificationToken;
/// An observation that ends itself (on reset, reassignment and destruction); see ECNotificationObservation.
using NotificationObservation = ECNotificationObservation;

/// The application became active / inactive (posted by WindowActivity; no sender).
inline const QString ApplicationDidBecomeActiveNotification = QStringLiteral("ApplicationDidBecomeActiveNotification");
inline const QString ApplicationDidResignActiveNotification = QStringLiteral("ApplicationDidResignActiveNotification");
/// A window became / stopped being the main window (posted by WindowActivity; sender: the window).
inline const QString WindowDidBecomeMainNotification = QStringLiteral("WindowDidBecomeMainNotification");
inline const QString WindowDidResignMainNotification = QStringLiteral("WindowDidResignMainNotification");
