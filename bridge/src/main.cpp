// zandrel_mcp: the agent bridge's entry point.
int main() { return 0; }
