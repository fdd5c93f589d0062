// The application library; its classes live in the subsystem folders.
