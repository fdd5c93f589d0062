#pragma once
// The user's consent to the maker's silent services: one check box per service whose server is set, each
// saying what is sent and to which host. Off until the user turns it on.

class QFormLayout;
class QWidget;

/// Adds the consent boxes of the services that have a server to form (nothing when none has).
void addMakerServicesConsentBoxes(QFormLayout* form, QWidget* parent);
