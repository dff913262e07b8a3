-- A device its owner approved changes the circle only with consent: an
-- address it names afterwards, or a member it names steward, waits for the
-- owner's approval, and it never demotes a steward. A phone's approved
-- sign-in can be withdrawn until the phone has picked it up. Applied as one
-- transaction: a failure leaves nothing half-done.
begin;

create table private.waiting_addresses (
  device_id uuid not null references public.devices (id) on delete cascade,
  email text not null
    check (email = private.fold_address(email) and private.clean_address(email)),
  role text not null check (role in ('steward', 'member')),
  created_at timestamptz not null default now(),
  primary key (device_id, email)
);

-- The owner's own waiting addresses, read only; the pair function decides them.
create view public.waiting_addresses with (security_barrier) as
select d.owner_id, w.device_id, d.label, w.email, w.role, w.created_at
from private.waiting_addresses w
join public.devices d on d.id = w.device_id
where d.owner_id is not null and d.disenrolled_at is null and d.owner_id = auth.uid();

revoke all on public.waiting_addresses from anon, authenticated;
grant select on public.waiting_addresses to anon, authenticated;

commit;
