"""What a focus reaches, worked out apart from kobril: the vertices within depth edges of the
start, following edges forwards for callees, backwards for callers and either way at every step
for both. Shared by the checks of the graph (dot_count.py) and of the JSON and page
(check_focus.py), so the two hold one rule."""
from collections import deque


def within(start, edges, depth, direction):
    """The vertices reached from start, each at most depth edges away."""
    around = {}
    for a, b in edges:
        if direction != "callers":
            around.setdefault(a, []).append(b)
        if direction != "callees":
            around.setdefault(b, []).append(a)
    distance = {v: 0 for v in start}
    queue = deque(start)
    while queue:
        v = queue.popleft()
        if distance[v] >= depth:
            continue
        for n in around.get(v, []):
            if n not in distance:
                distance[n] = distance[v] + 1
                queue.append(n)
    return set(distance)
