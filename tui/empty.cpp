// Keeps the toolkit library non-empty while it grows.
