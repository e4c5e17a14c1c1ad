// Keeps every room a real library while it has no sources of its own yet.
