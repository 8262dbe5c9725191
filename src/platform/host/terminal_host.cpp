// Placeholder for the terminal host.
