// Keeps the shell library non-empty while its subsystems are being filled in.
namespace lifeshell {
const char* shellVersion() { return "0.1.0"; }
}  // namespace lifeshell
