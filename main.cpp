// Entry point. The run modes are wired in as the engine grows; for now the
// executable only exists so that both build trees link the whole core.
int main() { return 0; }
