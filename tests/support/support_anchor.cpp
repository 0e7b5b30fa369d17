// Keeps the test support library buildable before its first helper lands.
