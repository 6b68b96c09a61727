#include "EvoTestNet.h"
#include "AgentMgr.h"
#include "Evo.h"
class Smoke : public TempDirTest {};
TEST_F(Smoke, Run) {
  EvoTestNet net; net.settings.maxAgents = 40;
  ASSERT_TRUE(net.Build({60, 60, 3, 5}));
  printf("size %u P %u nVar %u nRef %u\n", net.size(), net.P(), net.data.nVar(), net.data.nRef());
  AgentMgr mgr(net.data); Evo evo(net.data, nullptr); evo.Link(mgr); evo.rng->seed(5); evo.Init();
  for (int g = 0; g < 2000; ++g) { evo.Update(); for (Agent* a : mgr.agents) ASSERT_TRUE(a->sanityCheck());
    Agent* b = mgr.agents[0]; if (g % 100 == 0 || b->getEdgeCorrectness()==1) printf("g %d pop %zu best %g ec %g\n", g, mgr.agents.size(), b->_score, b->getEdgeCorrectness()); if (b->getEdgeCorrectness()==1) break; }
  Agent* p = mgr.newAgent(); net.makePerfect(*p); ASSERT_TRUE(p->sanityCheck()); p->_CalcFinalScore(); printf("perfect score %g ec %g\n", p->_score, p->getEdgeCorrectness());
  evo.Unlink();
}
